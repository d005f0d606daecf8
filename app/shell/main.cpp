// The desktop program: one instance, the frame with its wizard, until the frame closes.
#include <QApplication>
#include <string>

#include "OstrelTarnwickSQLApp.h"
#include "Settings.h"
#include "WorkCleanup.h"
#include "kit/KitArtwork.h"

int main(int argc, char** argv) {
    // The detached step an exit leaves the files of a large recovery to: no window, no lock.
    if (argc == 3 && std::string(argv[1]) == "--remove-work-files")
        return tarnwick::CWorkCleanup::RemoveListedFiles(argv[2]);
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
