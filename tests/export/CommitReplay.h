#pragma once
// Runs an output folder's commit.sh against stand-ins for sqlcmd and bcp that log every call
// (name, arguments, the SQLCMDPASSWORD it saw, its standard input; NUL-separated, so any byte
// of an argument survives), and compares those calls with what commit.bat runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "BcpReader.h"
#include "TestFiles.h"

namespace replaytest {

// The program as a shell would find it on PATH; empty when there is none.
inline std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

struct STCall {
    std::string strTool;                  // "sqlcmd" or "bcp"
    std::vector<std::string> args;        // after the program name
    std::optional<std::string> password;  // SQLCMDPASSWORD as the call saw it
    std::string strInput;                 // what it read on its standard input
};

struct STProgramRun {
    int nStatus = -1;  // exit status; -1 when it could not start or a signal ended it
    std::string strOut, strErr;
    std::vector<STCall> calls;  // stand-in calls, in order
};

// Stand-in for both tools. STANDIN_FAIL names an argument (a script or data file) whose call
// exits with STANDIN_STATUS; as bcp, STANDIN_REJECT names a data file for which it writes a
// rejected row to its -e file and still exits 0, as the real bcp does below its -m limit. As
// the real bcp, it asks for the password when it has no -P, and without a terminal to answer
// (standard input is /dev/null) it fails.
constexpr char kStandIn[] = R"sh(#!/usr/bin/env bash
set -eu
input=$(mktemp)
cat > "$input"
{
    printf 'call\0%s\0%s\0' "${0##*/}" "$#"
    printf '%s\0' "$@"
    if [ -n "${SQLCMDPASSWORD+set}" ]; then printf 'password\0%s\0' "$SQLCMDPASSWORD"; else printf 'nopassword\0'; fi
    printf '%s\0' "$(stat -c %s "$input")"
    cat "$input"
} >> "$STANDIN_LOG"
answer=$(head -n 1 "$input")
rm -f "$input"
if [ "${0##*/}" = bcp ]; then
    given=no
    for arg in "$@"; do
        case $arg in -P*) given=yes ;; esac
    done
    if [ "$given" = no ]; then
        printf 'Password: ' >&2
        if [ -z "$answer" ]; then printf '\nbcp: no password\n' >&2; exit 1; fi
    fi
fi
if [ -n "${STANDIN_FAIL-}" ]; then
    for arg in "$@"; do
        if [ "$arg" = "$STANDIN_FAIL" ]; then exit "${STANDIN_STATUS:-1}"; fi
    done
fi
if [ "${0##*/}" = bcp ] && [ -n "${STANDIN_REJECT-}" ] && [ "${3-}" = "$STANDIN_REJECT" ]; then
    for arg in "$@"; do
        case $arg in -e*) printf 'row 1: conversion failed\n' > "${arg#-e}" ;; esac
    done
fi
exit 0
)sh";

inline std::vector<STCall> ParseLog(const std::string& log) {
    std::vector<STCall> calls;
    size_t at = 0;
    auto next = [&]() -> std::optional<std::string> {
        const size_t end = log.find('\0', at);
        if (end == std::string::npos) return std::nullopt;
        std::string field = log.substr(at, end - at);
        at = end + 1;
        return field;
    };
    while (at < log.size()) {
        if (next() != "call") return calls;
        STCall call;
        call.strTool = next().value_or("");
        const int count = std::atoi(next().value_or("0").c_str());
        for (int i = 0; i < count; ++i) call.args.push_back(next().value_or(""));
        if (next() == "password") call.password = next();
        const size_t size = static_cast<size_t>(std::atoll(next().value_or("0").c_str()));
        call.strInput = log.substr(at, size);
        at += size;
        calls.push_back(std::move(call));
    }
    return calls;
}

// A folder of stand-ins and their log; Run puts them first on PATH.
class CStandIns {
public:
    CStandIns() {
        std::filesystem::create_directory(m_folder.File("bin"));
        std::filesystem::create_directory(m_folder.File("tmp"));
        for (const char* tool : {"sqlcmd", "bcp"}) {
            WriteBytes(m_folder.File(std::string("bin/") + tool), kStandIn);
            ::chmod(m_folder.File(std::string("bin/") + tool).c_str(), 0755);
        }
    }
    // The temporary folder the runs get as TMPDIR.
    std::string TempFolder() const { return m_folder.File("tmp"); }

    // Runs argv[0] with the arguments in cwd, standard input from /dev/null, and an environment
    // of PATH (stand-ins first), TMPDIR, the log and `extra` ("NAME=value" each).
    STProgramRun Run(const std::vector<std::string>& argv, const std::string& cwd,
                     const std::vector<std::string>& extra = {}) const {
        STProgramRun run;
        const std::string log = m_folder.File("calls.log");
        WriteBytes(log, "");
        const char* path = std::getenv("PATH");
        std::vector<std::string> env = {"PATH=" + m_folder.File("bin") + ":" + (path ? path : "/usr/bin:/bin"),
                                        "TMPDIR=" + TempFolder(), "STANDIN_LOG=" + log};
        env.insert(env.end(), extra.begin(), extra.end());
        std::vector<char*> args, envp;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const std::string out = m_folder.File("stdout"), err = m_folder.File("stderr");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        pid_t pid = 0;
        const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return run;
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.nStatus = WEXITSTATUS(status);
        run.strOut = ReadBytes(out);
        run.strErr = ReadBytes(err);
        run.calls = ParseLog(ReadBytes(log));
        return run;
    }

private:
    CTempFolder m_folder;
};

// The steps of a commit.sh run with SQLCMDPASSWORD set checked against what commit.bat runs
// with the same server, database, login and password: the same steps in the same order,
// sqlcmd -b -x -i for osql -i, bcp with the same table, database (-d), file and terminators
// (commit.bat leaves the default pair unnamed), every value joined to its option; the password
// in every tool's environment, and on a command line only as bcp's -P, the last argument.
inline void ExpectSameStepsAsCommitBat(const std::string& folder, const STProgramRun& run, const std::string& server,
                                       const std::string& database, const std::string& login,
                                       const std::string& password) {
    auto u16 = [](const std::string& s) { return ferrox::Utf8ToUtf16(s); };
    auto u8 = [](const std::u16string& s) { return ferrox::Utf16ToUtf8(s); };
    // The batch file is given the arguments as a caller would type them: quoted, quotes doubled.
    auto typed = [&](const std::string& s) {
        std::u16string out = u"\"";
        for (char16_t c : u16(s)) out += c == u'"' ? std::u16string(u"\"\"") : std::u16string(1, c);
        return out + u"\"";
    };
    bcptest::STBatchEnvironment environment;
    environment.params = {typed(server), typed(database), typed(login), typed(password)};
    const bcptest::STBatchRun batch = bcptest::RunBatch(ReadBytes(folder + "/commit.bat"), environment,
                                                        [](size_t, const std::vector<std::u16string>&) { return 0; });
    ASSERT_EQ(batch.strError, "");
    ASSERT_EQ(batch.exitCode, std::optional<int>(0));
    ASSERT_EQ(run.calls.size(), batch.commands.size());
    std::string steps;
    for (size_t i = 0; i < run.calls.size(); ++i) {
        const STCall& call = run.calls[i];
        const std::vector<std::u16string>& bat = batch.commands[i];
        SCOPED_TRACE("step " + std::to_string(i) + ": " + u8(bat[0] == u"bcp" && bat.size() > 3 ? bat[3] : bat.back()));
        EXPECT_EQ(call.password, std::optional<std::string>(password));
        EXPECT_EQ(call.strInput, "");
        const size_t plain = call.strTool == "bcp" && !call.args.empty() ? call.args.size() - 1 : call.args.size();
        for (size_t k = 0; k < plain; ++k) EXPECT_EQ(call.args[k].find(password), std::string::npos) << call.args[k];
        if (bat[0] == u"osql") {
            ASSERT_EQ(bat.size(), 12u);
            EXPECT_EQ(bat[9], u"-b");
            EXPECT_EQ(call.strTool, "sqlcmd");
            EXPECT_EQ(call.args, (std::vector<std::string>{"-S" + server, "-d" + database, "-U" + login, "-b", "-x",
                                                           "-i", u8(bat[11])}));
            steps += u8(bat[11]) + "\n";
            continue;
        }
        ASSERT_EQ(bat[0], u"bcp");
        ASSERT_EQ(call.strTool, "bcp");
        ASSERT_GE(bat.size(), 13u);
        ASSERT_EQ(call.args.size(), 14u);
        EXPECT_EQ(call.args[0], u8(bat[1]));
        EXPECT_EQ(call.args[1], "in");
        EXPECT_EQ(call.args[2], u8(bat[3]));
        EXPECT_TRUE(std::filesystem::exists(folder + "/" + call.args[2]));
        EXPECT_EQ(call.args[3], "-d" + database);
        EXPECT_EQ(u8(bat[4]), "-d" + database);
        const std::vector<std::u16string> options(bat.begin() + 5, bat.end());
        std::u16string field = u"\t", row = u"\r\n";
        for (size_t k = 0; k + 1 < options.size(); ++k) {
            if (options[k] == u"-t") field = bcptest::Unescape(options[k + 1]);
            if (options[k] == u"-r") row = bcptest::Unescape(options[k + 1]);
        }
        EXPECT_EQ(std::vector<std::string>(call.args.begin() + 4, call.args.begin() + 8),
                  (std::vector<std::string>{"-w", "-q", "-E", "-k"}));
        EXPECT_EQ(call.args[8].substr(0, 2), "-t");
        EXPECT_EQ(bcptest::Unescape(u16(call.args[8].substr(2))), field);
        EXPECT_EQ(call.args[9].substr(0, 2), "-r");
        EXPECT_EQ(bcptest::Unescape(u16(call.args[9].substr(2))), row);
        EXPECT_EQ(std::vector<std::string>(call.args.begin() + 10, call.args.begin() + 12),
                  (std::vector<std::string>{"-S" + server, "-U" + login}));
        EXPECT_EQ(std::vector<std::u16string>({bat[bat.size() - 4], bat[bat.size() - 3], bat.back()}),
                  (std::vector<std::u16string>{u16("-S" + server), u16("-U" + login), u16("-P" + password)}));
        EXPECT_EQ(call.args[12].substr(0, 2), "-e");
        EXPECT_EQ(call.args[13], "-P" + password);
        steps += call.args[2] + "\n";
    }
    EXPECT_EQ(run.strOut, steps + "Saving Done\n");
    EXPECT_EQ(run.nStatus, 0) << run.strErr;
}

}  // namespace replaytest
