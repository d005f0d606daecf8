#include "Settings.h"

namespace tarnwick {

std::unique_ptr<QSettings> CreateProfileSettings() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, kProfileOrganization,
                                       kApplicationTitle);
}

}  // namespace tarnwick
