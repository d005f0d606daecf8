#pragma once
// Names the files of the work folder: every record store file gets a fresh GUID name (its
// long-value file the same name with a suffix) in one folder under the temporary directory, private to the user.
#include <string>

#include "platform/FerroxExport.h"

class FERROXU_API CFileManager {
public:
    CFileManager() = default;
    virtual ~CFileManager() = default;

    // The GUID text "%X-%X-%X-%X%X-%X%X%X%X%X%X": upper-case, not zero-padded.
    std::u16string NewGuidName() const;

    // Work folder followed by the name (a new GUID name when empty). Creates the folder when
    // it is missing; the file itself is not created. Empty when the folder cannot be
    // used (see PrepareWorkFolder).
    std::u16string GetWorkFilePath(const std::u16string& name) const;

    // Creates a file of a fresh GUID name in the work folder, opened for appending (owner
    // access only), and gives its path in *path. The folder is checked once and then held
    // open, so creating the files of many tables costs no path walk and no
    // folder check each. -1 when the file cannot be created; *path is still set when the
    // folder could be used, empty otherwise (as GetWorkFilePath).
    int CreateWorkFile(std::u16string* path) const;

    // The work folder with a trailing '/', created when missing. False, with the reason in
    // *why, when it is a symlink, belongs to another user, or cannot be created or written.
    static bool PrepareWorkFolder(std::string* folder, std::string* why);
};
