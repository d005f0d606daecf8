#include <QtTest>
class CDesktopFlowTest : public QObject { Q_OBJECT };
QTEST_MAIN(CDesktopFlowTest)
#include "flow_tests.moc"
