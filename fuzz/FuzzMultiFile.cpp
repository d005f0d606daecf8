// A database of several files recovered as `tarnwick recover` recovers it, into every output at
// once (the output folder, SQLite, CSV, the JSON summary): the primary file, and the secondary
// files found beside it by the names its catalog lists, or named on the command line. Input:
// byte 0 flags (bit 0: the secondary files are named on the command line; bit 1: deleted rows
// too; bit 2: the progress line is drawn), bytes 1-4 and 5-8 the lengths of the primary and
// the first secondary file (each cut to what is there), then the files, the second secondary
// file taking the rest.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "FuzzSupport.h"
#include "pages/ByteOrder.h"

namespace {

constexpr size_t kPrefix = 9;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kPrefix) return 0;
    const uint8_t flags = data[0];
    const size_t primary = std::min<size_t>(ferrox::LoadU32(data + 1), size - kPrefix);
    const size_t first = std::min<size_t>(ferrox::LoadU32(data + 5), size - kPrefix - primary);
    const uint8_t* p = data + kPrefix;

    const std::string& scratch = fuzzsupport::ScratchFolder();
    const std::string folder = scratch + "/db";
    const std::string out = scratch + "/out";
    fuzzsupport::RemoveTree(folder);
    fuzzsupport::RemoveTree(out);
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(out);
    // The names the seeds' catalogs list their secondary files by.
    const std::string files[] = {folder + "/fuzz.mdf", folder + "/fuzz_archive.ndf", folder + "/fuzz_blobs.ndf"};
    const size_t lengths[] = {primary, first, size - kPrefix - primary - first};
    for (int f = 0; f < 3; ++f) {
        if (f > 0 && lengths[f] == 0) continue;
        if (!fuzzsupport::WriteWholeFile(files[f], p, lengths[f])) return 0;
        p += lengths[f];
    }

    std::vector<std::string> args = {"recover", files[0], "--out", out, "--sqlite", out + "/all.db",
                                     "--csv", out, "--json"};
    if (flags & 1)
        for (int f = 1; f < 3; ++f)
            if (lengths[f]) args.push_back(files[f]);
    if (flags & 2) args.push_back("--deleted");
    if (flags & 4) args.push_back("--progress");  // with --json, the line is drawn only when asked for
    tarnwick::STCliEnvironment environment;
    environment.bProgressLine = (flags & 4) != 0;
    environment.nTerminalWidth = 20 + flags % 100;
    std::ostringstream stdoutText, stderrText;
    tarnwick::RunCli(args, stdoutText, stderrText, environment);

    fuzzsupport::RemoveTree(out);
    fuzzsupport::RemoveTree(folder);
    fuzzsupport::EndRun();
    return 0;
}
