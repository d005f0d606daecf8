#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "CliTestSupport.h"
#include "JsonDocument.h"
#include "RealData.h"

using namespace tarnwick;

namespace {

const std::string kRecorded = TARNWICK_CLI_TEST_DATA "/real_json/";

JsonDocument ParseFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return JsonDocument::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
}

// The documents of `pages --json`, `recover --json` and `recover --deleted --json` of every real
// file are, key for key in the same order, the ones recorded (data/record_real_json.sh writes
// them anew after a change that means to change them).
TEST(RealDataJson, EveryDocumentIsTheOneRecorded) {
    const auto files = realdata::Files();
    if (files.empty()) GTEST_SKIP() << "no .mdf files in " << realdata::Dir() << " (the real data folder is absent)";
    const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
        {"pages", {"pages"}}, {"recover", {"recover"}}, {"deleted", {"recover", "--deleted"}}};
    for (const auto& mdf : files) {
        const std::string name = mdf.filename().string();
        for (const auto& [kind, command] : runs) {
            SCOPED_TRACE(name + " " + kind);
            clitest::CTempFolder temp;
            clitest::CWorkFolderRedirect redirect(temp.GetPath());
            std::vector<std::string> args = command;
            args.push_back(mdf.string());
            args.push_back("--json");
            const clitest::STCliRun run = clitest::Run(args);
            JsonDocument got = JsonDocument::parse(run.strOut, nullptr, false);
            ASSERT_FALSE(got.is_discarded()) << run.strOut.substr(0, 400);
            const JsonDocument recorded = ParseFile(kRecorded + name + "." + kind + ".json");
            ASSERT_TRUE(recorded.is_object()) << "no recorded document for " << name;
            // The files are named as the folder names them, wherever the folder is.
            got["file"] = name;
            if (got.contains("source"))
                for (JsonDocument& file : got["source"]["files"])
                    if (file["path"].is_string())
                        file["path"] = std::filesystem::path(file["path"].get<std::string>()).filename().string();
            EXPECT_EQ(got, recorded) << got.dump().substr(0, 2000);
        }
    }
}

}  // namespace
