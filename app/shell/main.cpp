// The desktop program: one instance, the frame with its wizard, until the frame closes.
#include <QApplication>

#include "OstrelTarnwickSQLApp.h"
#include "Settings.h"
#include "kit/KitArtwork.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(tarnwick::kApplicationTitle);
    QApplication::setOrganizationName(tarnwick::kProfileOrganization);
    QApplication::setWindowIcon(tarnwick::kit::CKitArtwork::ApplicationIcon());
    QApplication::setDesktopFileName("OstrelTarnwickSQL");
    COstrelTarnwickSQLApp app;
    if (!app.InitInstance()) return 0;
    const int rc = QApplication::exec();
    app.ExitInstance();
    return rc;
}
