// A preview people can read: columns as wide as their first rows within a limit (the whole
// text in the tooltip), rows sorted by a click on a heading without the list leaving its
// paging, and a viewer of one cell: text whole, binary values in hexadecimal with their size,
// pictures (also the bitmaps wrapped in OLE objects of the old sample databases) as pictures.
#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QPainter>
#include <QScopeGuard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTreeWidget>
#include <QtEndian>
#include <QtTest>

#include "CellPicture.h"
#include "CellViewerDlg.h"
#include "CommandIds.h"
#include "DataView.h"
#include "PreviewConversion.h"
#include "DesktopSuite.h"
#include "DesktopTestSupport.h"
#include "MainFrame.h"
#include "OstrelTarnwickSQLApp.h"
#include "OstrelTarnwickSQLView.h"
#include "RecordListModel.h"
#include "WizardFlags.h"
#include "WorkerThreads.h"

using namespace tarnwick;
using namespace tarnwick::cmd;
using desktoptest::Ansi;
using desktoptest::Int32;

namespace {
constexpr int kWait = 30000;
const char* kNorthwind = "655__itsligo__sampledbs__northwnd.mdf";

std::vector<uint8_t> Bytes(const QByteArray& b) { return std::vector<uint8_t>(b.begin(), b.end()); }

QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage Sample(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x * 8, y * 8, 128));
    return image;
}

// An OLE 1.0 object as the sample databases keep their pictures: a header naming the
// server, with a stray "BM" inside it, then the bitmap file.
QByteArray OleWrapped(const QByteArray& bmp) {
    static const char kHeader[] = "\x15\x1c\x2f\x00\x02\x00\x00\x00\x0d\x00\x0e\x00\x14\x00\x21\x00\xff\xff\xff\xff"
                                  "Bitmap Image\0Paint.Picture\0\x01\x05\x00\x00\x02\x00\x00\x00\x07\x00\x00\x00"
                                  "PBrush\0\0\0\0\0\0\0\0\0BMxx";
    QByteArray header(kHeader, sizeof kHeader - 1);
    const quint32 n = quint32(bmp.size());
    header.append(char(n & 0xFF)).append(char(n >> 8 & 0xFF)).append(char(n >> 16 & 0xFF)).append(char(n >> 24));
    return header + bmp + QByteArray(4, '\0');
}
}  // namespace

class CDesktopPreviewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_profile.IsValid());
        QVERIFY(m_profile.Install());
        QVERIFY(m_tmp.isValid());
    }
    void init() {
        m_pApp = desktoptest::StartProgram();
        QVERIFY(m_pApp);
    }
    void cleanup() {
        SetRecoveryForTesting({});
        QVERIFY2(desktoptest::StopProgram(m_pApp, kWait), "the worker threads are still running");
    }

    void picturesAreFoundInTheirWrappings_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QSize>("size");
        const QImage image = Sample(24, 16);
        const QSize size(24, 16);
        // Qt reads GIF files but writes none: a one-pixel one, byte by byte.
        static const char kGif[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00"
                                   ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02" "D\x01\x00;";
        const QByteArray gif(kGif, sizeof kGif - 1);
        const QByteArray bmp = Encoded(image, "BMP");
        QTest::newRow("png") << Encoded(image, "PNG") << "PNG" << 0 << size;
        QTest::newRow("jpeg") << Encoded(image, "JPEG") << "JPEG" << 0 << size;
        QTest::newRow("gif") << gif << "GIF" << 0 << QSize(1, 1);
        QTest::newRow("bmp") << bmp << "BMP" << 0 << size;
        QTest::newRow("ole bitmap") << OleWrapped(bmp) << "BMP in an OLE object" << int(OleWrapped(bmp).indexOf(bmp)) << size;
        static const char kText[] = "BM\x10\x00\x00\x00 no bitmap at all, only text";
        QTest::newRow("not a picture") << QByteArray(kText, sizeof kText - 1) << "" << 0 << size;
        QTest::newRow("ole without bitmap") << OleWrapped(QByteArray(64, 'z')) << "" << 0 << size;
    }
    void picturesAreFoundInTheirWrappings() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, format);
        QFETCH(int, offset);
        QFETCH(QSize, size);
        const preview::STCellPicture picture = preview::FindPicture(bytes);
        QCOMPARE(picture.strFormat, format);
        QCOMPARE(picture.image.isNull(), format.isEmpty());
        if (format.isEmpty()) return;
        QCOMPARE(picture.image.size(), size);
        QCOMPARE(int(picture.nOffset), offset);
    }

    // Columns take the width of their heading and first rows, within the limit; the tooltip
    // holds the whole text.
    void columnsAreSizedToTheirContent() {
        const QString longText = QString(400, 'w');
        RecoverTables([longText](CSqlDataContainer* c, const QString& folder) {
            desktoptest::AddTable(c, u"T", {{u"n", 56}, {u"OrderDateAndTime", 167}, {u"note", 167}}, 20, folder,
                                  [longText](int r, int k) {
                                      if (k == 0) return Int32(r);
                                      if (k == 1) return Ansi("1996-07-04 00:00:00.000");
                                      return Ansi(r == 3 ? longText.toStdString() : "short");
                                  });
        });
        QHeaderView* header = Preview()->GetRecordList()->horizontalHeader();
        const QFontMetrics cells(Preview()->GetRecordList()->font());
        QVERIFY(header->sectionSize(0) < 100);
        QVERIFY(header->sectionSize(1) >= cells.horizontalAdvance("1996-07-04 00:00:00.000"));
        QVERIFY(header->sectionSize(1) >= QFontMetrics(header->font()).horizontalAdvance("OrderDateAndTime"));
        QCOMPARE(header->sectionSize(2), CDataView::kMaxColumnWidth);
        preview::CRecordListModel* model = Preview()->GetRecordModel();
        QCOMPARE(model->data(model->index(3, 2), Qt::ToolTipRole).toString(), longText);
    }

    // A number or a date is never cut: its column takes the widest text its type can have,
    // whatever the first rows hold, so the widest values far down the list fit.
    void numbersAndDatesAreNeverCut() {
        constexpr int kRows = 500, kWidest = 400;
        const auto bytesOf = [](auto v) {
            std::vector<uint8_t> b(sizeof v);
            std::memcpy(b.data(), &v, sizeof v);
            return b;
        };
        RecoverTables([&](CSqlDataContainer* c, const QString& folder) {
            desktoptest::AddTable(
                c, u"Amounts",
                {{u"i", 56}, {u"b", 127}, {u"m", 60}, {u"f", 62}, {u"d", 106, 0, 38, 4}, {u"t", 61}, {u"g", 36}}, kRows,
                folder, [&](int r, int k) -> std::vector<uint8_t> {
                    const bool widest = r == kWidest;
                    switch (k) {
                    case 0: return bytesOf(widest ? INT32_MIN : 1);
                    case 1: return bytesOf(widest ? INT64_MIN : int64_t(2));
                    case 2: return bytesOf(widest ? INT64_MIN : int64_t(30000));
                    case 3: return bytesOf(widest ? -2.2250738585072014e-308 : 0.5);
                    case 4: {
                        std::vector<uint8_t> d{uint8_t(widest ? 0 : 1)};  // the sign byte: 0 negative
                        unsigned __int128 magnitude = widest ? 1 : 15;
                        if (widest)
                            for (int i = 0; i < 38; ++i) magnitude *= 10;
                        if (widest) magnitude -= 1;
                        for (int i = 0; i < 16; ++i) d.push_back(uint8_t(magnitude >> (8 * i)));
                        return d;
                    }
                    case 5: {
                        std::vector<uint8_t> t = bytesOf(uint32_t(widest ? 25919999 : 0));
                        const std::vector<uint8_t> days = bytesOf(int32_t(widest ? 2958463 : 0));
                        t.insert(t.end(), days.begin(), days.end());
                        return t;
                    }
                    default: return std::vector<uint8_t>(16, widest ? 0xDD : 0x11);  // D: a wide digit
                    }
                });
        });
        preview::CRecordListModel* model = Preview()->GetRecordModel();
        QCOMPARE(model->rowCount(), kRows);
        QHeaderView* header = Preview()->GetRecordList()->horizontalHeader();
        const QFontMetrics cells(Preview()->GetRecordList()->font());
        for (int c = 0; c < model->columnCount(); ++c) {
            // GUIDs are all as wide; every other column's widest value lies far down the list.
            QVERIFY2(c == 6 || model->GetCellText(kWidest, c).size() > model->GetCellText(0, c).size(),
                     qPrintable(model->GetCellText(kWidest, c)));
            for (int r = 0; r < kRows; ++r) {
                const QString text = model->GetCellText(r, c);
                QVERIFY2(cells.horizontalAdvance(text) + 8 <= header->sectionSize(c),
                         qPrintable(QString("row %1, column %2: %3 in %4 pixels").arg(r).arg(c).arg(text).arg(header->sectionSize(c))));
            }
        }
    }

    void datesFollowTheLocaleOrIso8601_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("iso");
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("text");
        // 2 February 2003 09:01:00 and one tick of 1/300 s.
        const int days = int(QDate(1900, 1, 1).daysTo(QDate(2003, 2, 2)));
        QByteArray datetime(8, '\0');
        qToLittleEndian<uint32_t>((9 * 3600 + 60) * 300 + 1, datetime.data());
        qToLittleEndian<int32_t>(days, datetime.data() + 4);
        QByteArray whole = datetime;
        qToLittleEndian<uint32_t>((9 * 3600 + 60) * 300, whole.data());
        QByteArray small(4, '\0');
        qToLittleEndian<uint16_t>(9 * 60 + 1, small.data());
        qToLittleEndian<uint16_t>(uint16_t(days), small.data() + 2);
        // datetime2(3) 2017-02-20 13:45:30.123, and with the offset +01:00.
        QByteArray datetime2(4, '\0');  // a time of scale 3 takes four bytes
        qToLittleEndian<uint32_t>((13 * 3600 + 45 * 60 + 30) * 1000 + 123, datetime2.data());
        const int day2017 = int(QDate(1, 1, 1).daysTo(QDate(2017, 2, 20)));
        QByteArray date(3, '\0');
        date[0] = char(day2017 & 0xFF), date[1] = char(day2017 >> 8 & 0xFF), date[2] = char(day2017 >> 16);
        datetime2 += date;
        QByteArray offset = datetime2;
        offset.append(char(60)).append(char(0));
        QTest::newRow("datetime, de") << "de_DE" << false << 61 << datetime << 0 << "02.02.2003 09:01:00,003";
        QTest::newRow("datetime of whole seconds, de") << "de_DE" << false << 61 << whole << 0 << "02.02.2003 09:01:00";
        QTest::newRow("datetime, ISO") << "de_DE" << true << 61 << datetime << 0 << "2003-02-02 09:01:00.003";
        QTest::newRow("smalldatetime, de") << "de_DE" << false << 58 << small << 0 << "02.02.2003 09:01:00";
        QTest::newRow("smalldatetime, ISO") << "en_US" << true << 58 << small << 0 << "2003-02-02 09:01:00";
        QTest::newRow("date, de") << "de_DE" << false << 40 << date << 0 << "20.02.2017";
        QTest::newRow("datetime2, de") << "de_DE" << false << 42 << datetime2 << 3 << "20.02.2017 13:45:30,123";
        QTest::newRow("datetimeoffset, ISO") << "en_US" << true << 43 << offset << 3 << "2017-02-20 14:45:30.123 +01:00";  // stored in UTC
    }
    // The preview's dates follow the system's locale (the year in four digits), or ISO 8601 as
    // Tools > Option sets it; the data files keep their own forms.
    void datesFollowTheLocaleOrIso8601() {
        QFETCH(QString, locale);
        QFETCH(bool, iso);
        QFETCH(int, type);
        QFETCH(QByteArray, bytes);
        QFETCH(int, scale);
        QFETCH(QString, text);
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        preview::SetDateStyle(iso ? preview::EDateStyle::kIso : preview::EDateStyle::kLocale);
        const QString shown = preview::CellText(reinterpret_cast<const uint8_t*>(bytes.constData()), uint8_t(type),
                                                uint16_t(bytes.size()), uint8_t(scale), nullptr);
        QLocale::setDefault(before);
        preview::SetDateStyle(preview::EDateStyle::kLocale);
        QCOMPARE(shown, text);
    }

    // 8-bit values read in their column's code page, as the server reads them: a letter a mark
    // could still follow ends the value, the bytes of no character keep their characters.
    void eightBitTextReadsInItsColumnsCodePage() {
        const struct {
            int32_t nCollationId;  // Vietnamese, Hebrew, Japanese, Korean_Wansung _CI_AS
            std::vector<uint8_t> bytes;
            std::u16string text;
        } columns[] = {
            {0xD020, {'H', 0xF4, 0xEC, ' ', 0x8A, ' ', 'S', 'k', 'y', 'l', 'a', 'k', 'e'}, u"H\u00F4\u0301 \u008A Skylake"},
            {0xD00C, {0xF9, 0xEC, 0xE5, 0xED, ' ', 0xD9}, u"\u05E9\u05DC\u05D5\u05DD \uF88D"},
            {0xD010, {0x81, 0x60, 0x82, 0xA0, 0xA0, 0x80}, u"\uFF5E\u3042\uF8F0\u0080"},
            {0xD011, {0x81, 0x41, ' ', 0xFF}, u"\uAC02 \uF8F7"},
        };
        RecoverTables([&columns](CSqlDataContainer* c, const QString& folder) {
            CSqlTable* t = desktoptest::AddTable(c, u"T", {{u"vi", 167}, {u"he", 167}, {u"ja", 167}, {u"ko", 167}}, 1, folder,
                                                 [&columns](int, int k) { return columns[k].bytes; });
            int k = 0;
            for (CSqlColumn* col = t->m_pColumnList->m_pHead; col; col = col->m_pNext) col->SetCollationId(columns[k++].nCollationId);
        });
        preview::CRecordListModel* model = Preview()->GetRecordModel();
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 1, kWait);
        for (int k = 0; k < 4; ++k) QCOMPARE(model->GetCellText(0, k), QString::fromStdU16String(columns[k].text));
    }

    // A click on a heading sorts the rows, across the list's blocks, NULLs first; a second
    // click reverses; a new table is shown in its own order.
    void aClickOnAHeadingSortsTheRows() {
        constexpr int kRows = int(2 * preview::CRecordListModel::kRowsPerBlock) + 500;
        RecoverTables([](CSqlDataContainer* c, const QString& folder) {
            desktoptest::AddTable(c, u"T", {{u"n", 56}, {u"s", 167}}, kRows, folder, [](int r, int k) {
                if (k == 0) return r % 97 == 5 ? std::vector<uint8_t>{} : Int32((r * 7919) % kRows - 1000);
                return Ansi(QString("name %1").arg((r * 31) % 1000, 4, 10, QChar('0')).toStdString());
            });
            desktoptest::AddTable(c, u"U", {{u"a", 56}}, 3, folder, [](int r, int) { return Int32(3 - r); });
        });
        preview::CRecordListModel* model = Preview()->GetRecordModel();
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), kRows, kWait);
        QHeaderView* header = Preview()->GetRecordList()->horizontalHeader();
        auto column = [model](int c) {
            QStringList texts;
            for (int r = 0; r < model->rowCount(); ++r) texts << model->GetCellText(r, c);
            return texts;
        };
        const QStringList unsorted = column(0);
        emit header->sectionClicked(0);
        QTRY_VERIFY_WITH_TIMEOUT(!model->IsSorting(), kWait);
        QStringList sorted = column(0);
        QCOMPARE(sorted.size(), kRows);
        const int nulls = int(unsorted.count("NULL"));
        QVERIFY(nulls > 0);
        QVERIFY(sorted.mid(0, nulls) == QStringList(QList<QString>(nulls, "NULL")));
        for (int r = nulls + 1; r < kRows; ++r)
            QVERIFY2(sorted[r - 1].toInt() <= sorted[r].toInt(), qPrintable(QString::number(r)));
        // Each row keeps its own values.
        QStringList rowsBefore, rowsAfter;
        for (int r = 0; r < kRows; ++r) rowsBefore << unsorted[r] + "|" + model->GetCellText(r, 1);
        QCOMPARE(header->sortIndicatorSection(), 0);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        emit header->sectionClicked(0);
        QTRY_VERIFY_WITH_TIMEOUT(!model->IsSorting(), kWait);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        sorted = column(0);
        QCOMPARE(sorted.last(), QString("NULL"));
        QVERIFY(sorted.first().toInt() >= sorted[1].toInt());
        emit header->sectionClicked(1);
        QTRY_VERIFY_WITH_TIMEOUT(!model->IsSorting(), kWait);
        const QStringList names = column(1);
        for (int r = 1; r < kRows; ++r) QVERIFY(names[r - 1] <= names[r]);
        SelectTable("U");
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 3, kWait);
        QCOMPARE(column(0), (QStringList{"3", "2", "1"}));
        QCOMPARE(header->sortIndicatorSection(), -1);
    }

    // Double click or Enter opens the viewer: text whole, binary in hexadecimal with its size,
    // a picture as a picture.
    void theCellViewerShowsTheWholeValue_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("info");
        QTest::newRow("text") << 1 << int(preview::CCellViewerDlg::kText) << "18 characters";
        QTest::newRow("binary") << 2 << int(preview::CCellViewerDlg::kHex) << "Binary value of 20 bytes";
        QTest::newRow("png") << 3 << int(preview::CCellViewerDlg::kPicture) << "PNG picture, 24 × 16 pixels;";
        QTest::newRow("ole bitmap") << 4 << int(preview::CCellViewerDlg::kPicture) << "BMP in an OLE object picture, 24 × 16";
        QTest::newRow("null") << 5 << int(preview::CCellViewerDlg::kHex) << "NULL";
    }
    void theCellViewerShowsTheWholeValue() {
        QFETCH(int, column);
        QFETCH(int, kind);
        QFETCH(QString, info);
        const QByteArray png = Encoded(Sample(24, 16), "PNG");
        const QByteArray ole = OleWrapped(Encoded(Sample(24, 16), "BMP"));
        RecoverTables([png, ole](CSqlDataContainer* c, const QString& folder) {
            desktoptest::AddTable(c, u"T", {{u"n", 56}, {u"t", 167}, {u"b", 165}, {u"p", 165}, {u"o", 34}, {u"z", 165}}, 2, folder,
                                  [png, ole](int, int k) {
                                      switch (k) {
                                      case 0: return Int32(1);
                                      case 1: return Ansi("line one\r\nline\ttwo");
                                      case 2: {
                                          static const char kBinary[] = "\x00\x01\x02 hex bytes \xff\xfe\x7f" "end";
                                          return Bytes(QByteArray(kBinary, sizeof kBinary - 1));  // 20 bytes
                                      }
                                      case 3: return Bytes(png);
                                      case 4: return Bytes(ole);
                                      default: return std::vector<uint8_t>{};
                                      }
                                  });
        });
        QTableView* list = Preview()->GetRecordList();
        const QModelIndex index = list->model()->index(1, column);
        if (column % 2 == 0) {
            emit list->doubleClicked(index);
        } else {
            list->setCurrentIndex(index);
            QTest::keyClick(list, Qt::Key_Return);
        }
        preview::CCellViewerDlg* viewer = Preview()->GetCellViewer();
        QVERIFY(viewer);
        QVERIFY(viewer->isVisible());
        QCOMPARE(int(viewer->GetKind()), kind);
        QVERIFY2(viewer->GetInfoLine()->text().startsWith(info), qPrintable(viewer->GetInfoLine()->text()));
        if (column == 1) QCOMPARE(viewer->GetTextView()->toPlainText(), QString("line one\nline\ttwo"));
        if (column == 2)
            QVERIFY2(viewer->GetTextView()->toPlainText().startsWith("00000000  00 01 02 20 68 65 78 20  62 79 74 65 73 20 ff fe  "),
                     qPrintable(viewer->GetTextView()->toPlainText()));
        if (kind == int(preview::CCellViewerDlg::kPicture)) QCOMPARE(viewer->GetPicture().image.size(), QSize(24, 16));
        viewer->close();
    }

    // Northwind's Employees and Categories keep their pictures as bitmaps in OLE objects, in long
    // values: the viewer shows each as a picture; sorted by LastName the rows come in name order.
    // Pictures of it, in a light and a dark palette, go to the screenshot folder.
    void northwindEmployeesShowTheirPhotos_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void northwindEmployeesShowTheirPhotos() {
        QFETCH(bool, dark);
        const QString path = QString(TARNWICK_REALDATA_DIR) + "/" + kNorthwind;
        if (!QFileInfo::exists(path)) QSKIP("the real database files of ../shared/realdata are not present");
        const QPalette light = QApplication::palette();
        if (dark) {
            // The theme is the desktop's before the program starts, as for a user.
            QVERIFY(desktoptest::StopProgram(m_pApp, kWait));
            QApplication::setPalette(desktoptest::DarkPalette());
            m_pApp = desktoptest::StartProgram();
            QVERIFY(m_pApp);
        }
        auto restore = qScopeGuard([light] { QApplication::setPalette(light); });
        First()->GetFileNameField()->setText(path);
        First()->OnRecover();
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewPreview), kWait);
        WaitForLoads();
        preview::CRecordListModel* model = Preview()->GetRecordModel();
        // The categories' pictures are wrapped the same way.
        SelectTable("Categories");
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 8, kWait);
        WaitForLoads();
        for (int r = 0; r < model->rowCount(); ++r) {
            const preview::STCellPicture picture = preview::FindPicture(model->GetCellValue(r, model->GetHeadings().indexOf("Picture")).bytes);
            QVERIFY2(picture.strFormat == "BMP in an OLE object", qPrintable(QString::number(r)));
        }
        SelectTable("Employees");
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 9, kWait);
        WaitForLoads();
        const int photo = model->GetHeadings().indexOf("Photo");
        const int lastName = model->GetHeadings().indexOf("LastName");
        QVERIFY(photo >= 0 && lastName >= 0);
        for (int r = 0; r < model->rowCount(); ++r) {
            const preview::STCellValue value = model->GetCellValue(r, photo);
            const preview::STCellPicture picture = preview::FindPicture(value.bytes);
            QVERIFY2(!picture.image.isNull(), qPrintable(QString::number(r)));
            QCOMPARE(picture.strFormat, QString("BMP in an OLE object"));
            QVERIFY(picture.nOffset > 0);
        }
        QHeaderView* header = Preview()->GetRecordList()->horizontalHeader();
        emit header->sectionClicked(lastName);
        QTRY_VERIFY_WITH_TIMEOUT(!model->IsSorting(), kWait);
        QStringList names;
        for (int r = 0; r < model->rowCount(); ++r) names << model->GetCellText(r, lastName);
        QStringList expected = names;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(names, expected);
        QCOMPARE(names.first(), QString("Buchanan"));
        Preview()->GetRecordList()->setCurrentIndex(model->index(0, photo));
        Preview()->ShowCellViewer(model->index(0, photo));
        preview::CCellViewerDlg* viewer = Preview()->GetCellViewer();
        QVERIFY(viewer);
        QCOMPARE(int(viewer->GetKind()), int(preview::CCellViewerDlg::kPicture));
        // The picture shows the sorted column beside the viewer.
        viewer->resize(460, 360);
        Preview()->GetRecordList()->scrollTo(model->index(0, lastName), QAbstractItemView::PositionAtTop);
        Preview()->GetRecordList()->horizontalScrollBar()->setValue(
            Preview()->GetRecordList()->horizontalHeader()->sectionPosition(lastName));
        Shot(viewer, QString("preview-northwind-employees-") + (dark ? "dark" : "light"));
        viewer->close();
    }

    // Row- and page-compressed tables, sparse columns and vardecimal storage of a writer-made
    // 2016 file show, cell for cell, what the same rows stored plain show.
    void compressedTablesShowTheirRowsAsPlainOnesDo() {
        const QString path = QString(TARNWICK_WIZARD_DB_DIR) + "/wizard2016.mdf";
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        First()->GetFileNameField()->setText(path);
        First()->OnRecover();
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewPreview), kWait);
        WaitForLoads();
        QStringList plain;
        Cells("Plain", 600, &plain);
        QVERIFY(plain.contains("customer-1005"));
        for (const char* table : {"RowPacked", "PagePacked", "Sparse", "VarDecimal"}) {
            QStringList cells;
            Cells(table, 600, &cells);
            QCOMPARE(cells, plain);
        }
    }

private:
    int Active() const { return m_pApp->GetActiveViewPosition(); }
    COstrelTarnwickSQLView* First() const { return static_cast<COstrelTarnwickSQLView*>(m_pApp->GetView(kViewFirst)); }
    CDataView* Preview() const { return static_cast<CDataView*>(m_pApp->GetView(kViewPreview)); }

    static void WaitForLoads() {
        QTRY_VERIFY_WITH_TIMEOUT(!g_bLoadingRecords && g_nLoadThreads == 0, kWait);
        QApplication::processEvents();
    }
    // Every cell of the table's preview, row by row, once its rows have loaded.
    void Cells(const QString& table, int rows, QStringList* out) {
        preview::CRecordListModel* model = Preview()->GetRecordModel();
        SelectTable(table);
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), rows, kWait);
        WaitForLoads();
        for (int r = 0; r < model->rowCount(); ++r)
            for (int c = 0; c < model->columnCount(); ++c) *out << model->GetCellText(r, c);
    }
    void SelectTable(const QString& name) {
        QTreeWidget* tree = m_pApp->GetFrame()->GetTableTree();
        const auto items = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        QVERIFY2(!items.isEmpty(), qPrintable(name));
        tree->setCurrentItem(items.first());
        WaitForLoads();
    }
    void RecoverTables(std::function<void(CSqlDataContainer*, const QString&)> fill) {
        const QString folder = m_tmp.path();
        SetRecoveryForTesting([fill, folder](CSqlDataContainer* c) {
            fill(c, folder);
            return true;
        });
        First()->GetFileNameField()->setText(QCoreApplication::applicationFilePath());
        First()->OnRecover();
        QTRY_COMPARE_WITH_TIMEOUT(Active(), int(kViewPreview), kWait);
        WaitForLoads();
    }
    // The frame with the viewer over it, as a user sees them.
    void Shot(QWidget* viewer, const QString& name) {
        const QString dir = desktoptest::ScreenshotDir();
        QDir().mkpath(dir);
        QApplication::processEvents();
        QPixmap frame = m_pApp->GetFrame()->grab();
        QPainter p(&frame);
        const QPixmap v = viewer->grab();
        p.drawPixmap(frame.width() - v.width() - 16, frame.height() - v.height() - 60, v);
        p.setPen(QPen(frame.toImage().pixelColor(0, 0).lightness() < 128 ? Qt::white : Qt::black));
        p.drawRect(frame.width() - v.width() - 17, frame.height() - v.height() - 61, v.width() + 1, v.height() + 1);
        p.end();
        QVERIFY(frame.save(QDir(dir).filePath(name + ".png")));
    }

    std::unique_ptr<COstrelTarnwickSQLApp> m_pApp;
    QTemporaryDir m_tmp;
    desktoptest::CPrivateProfile m_profile;
};

QTEST_MAIN(CDesktopPreviewTest)
#include "preview_tests.moc"
