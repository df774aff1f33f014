// The program as a process: the version switch, one running copy per data folder (a second start
// raises the first and ends; after the first was killed, the next start runs), and a start over
// hostile store files that reaches a usable window and keeps the files.
#include <gtest/gtest.h>

#include <cstdio>

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#ifdef _WIN32
#include <windows.h>

#include <QRegularExpression>

#include "stub_api/stub_server.hpp"
#endif

#include "support/test_support.hpp"
#include "ui/single_instance.hpp"
#include "ui/startup_probe.hpp"

namespace zbl::test {
namespace {

class Program : public testing::Test {
protected:
    // The program's environment: its own home, offscreen, services nowhere (nothing may go out).
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString(home.path().string()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ZBL_API_BASE_URL", "http://127.0.0.1:9/api/v1");
        env.insert("ZBL_UPDATE_URL", "http://127.0.0.1:9/pinotek/version.json");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        return env;
    }
    std::unique_ptr<QProcess> start(const QStringList& args = {}) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment());
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QString::fromUtf8(ZBL_PROGRAM), args);
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }
    // True once a copy listens for a raise request on this home's data folder.
    bool listening() const {
        QLocalSocket probe;
        probe.connectToServer(ui::instance_server_name(home.path() / ".zbl_api"));
        const bool up = probe.waitForConnected(200);
        probe.abort();
        return up;
    }
    bool wait_listening(QProcess& process) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!listening()) {
            if (process.state() == QProcess::NotRunning || elapsed.elapsed() > 20000) return false;
            QThread::msleep(20);
        }
        return true;
    }
    static QString output_until(QProcess& process, const QString& needle) {
        QString seen;
        QElapsedTimer elapsed;
        elapsed.start();
        while (!seen.contains(needle) && elapsed.elapsed() < 20000) {
            process.waitForReadyRead(100);
            seen += QString::fromUtf8(process.readAll());
        }
        return seen;
    }
    // SIGKILL on Linux, TerminateProcess on Windows: the program gets no chance to clean up.
    static void kill_hard(QProcess& process) {
        process.kill();
        process.waitForFinished(10000);
    }

    TempDir home;
};

TEST_F(Program, VersionPrintsTheVersionAndExitsBeforeAnyWindow) {
    QProcess process;
    QProcessEnvironment env = environment();
    env.remove("QT_QPA_PLATFORM");  // no platform at all: no window may be needed
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    process.setProcessEnvironment(env);
    process.start(QString::fromUtf8(ZBL_PROGRAM), {"--version"});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
#ifdef _WIN32
    const QByteArray line_end("\r\n");  // the console's text mode
#else
    const QByteArray line_end("\n");
#endif
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray("ZBLApi 0.2.1") + line_end);
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".zbl_api")) << "nothing is created";
}

TEST_F(Program, ASecondStartRaisesTheFirstAndEndsAndAKilledFirstLeavesNoStaleLock) {
    auto first = start();
    ASSERT_TRUE(wait_listening(*first)) << first->readAll().toStdString();

    auto second = start();
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(second->readAll()).contains("the running window was brought to the front"));
    EXPECT_TRUE(output_until(*first, "window raised").contains("window raised on request of a second start"));
    EXPECT_EQ(first->state(), QProcess::Running);

    kill_hard(*first);  // a crash: nothing is released by the program itself
    EXPECT_TRUE(std::filesystem::exists(home.path() / ".zbl_api" / "zblapi.lock"));
    EXPECT_FALSE(listening());

    auto third = start();
    ASSERT_TRUE(wait_listening(*third)) << third->readAll().toStdString();
    EXPECT_EQ(third->state(), QProcess::Running);
    kill_hard(*third);
}

#ifdef _WIN32
// The frame step on the real window, on Qt's Windows platform (the program's own default) against
// the stand-in: once the program says the frame was forced, its window, found by its exact title
// from this process, has the overlapped frame, is visible, keeps its 720 x 780 client area with
// the system's frame around it, and lies on the screen.
TEST_F(Program, TheFrameStepLeavesTheRealWindowFramedVisibleAtItsSize) {
    stub::StubServer stub;
    QProcessEnvironment env = environment();
    env.remove("QT_QPA_PLATFORM");
    env.insert("ZBL_API_BASE_URL", QString::fromStdString(stub.base_url()));
    env.insert("ZBL_UPDATE_URL", QString::fromStdString(stub.root_url("/pinotek/version.json")));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromUtf8(ZBL_PROGRAM), {});
    ASSERT_TRUE(process.waitForStarted(10000));
    const QString seen = output_until(process, "client area");
    const QRegularExpressionMatch line =
        QRegularExpression(R"(window frame forced after (\d+) ms: client area (\d+)x(\d+))").match(seen);
    ASSERT_TRUE(line.hasMatch()) << seen.toStdString();
    std::printf("frame step: %s ms after the window was shown\n", line.captured(1).toUtf8().constData());

    HWND window = FindWindowW(nullptr, L"Lumora by Tavrix- ZBL propojen\u00ed");
    ASSERT_NE(window, nullptr);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    EXPECT_EQ(owner, static_cast<DWORD>(process.processId()));
    const auto style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, static_cast<DWORD>(WS_OVERLAPPEDWINDOW)) << std::hex << style;
    EXPECT_TRUE(style & WS_VISIBLE);
    EXPECT_FALSE(style & WS_POPUP);
    EXPECT_TRUE(IsWindowVisible(window));
    RECT outer{};
    RECT client{};
    ASSERT_TRUE(GetWindowRect(window, &outer));
    ASSERT_TRUE(GetClientRect(window, &client));
    std::printf("frame step: style %08lx, outer %ldx%ld, client %ldx%ld\n", static_cast<unsigned long>(style),
                outer.right - outer.left, outer.bottom - outer.top, client.right, client.bottom);
    // The client area the step kept, the start size on this screen; the frame around it.
    EXPECT_EQ(line.captured(2).toInt(), 720);
    EXPECT_EQ(line.captured(3).toInt(), 780);
    EXPECT_EQ(client.right, 720);
    EXPECT_EQ(client.bottom, 780);
    RECT framed{0, 0, 720, 780};
    ASSERT_TRUE(AdjustWindowRectEx(&framed, style, FALSE, static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE))));
    EXPECT_EQ(outer.right - outer.left, framed.right - framed.left);
    EXPECT_EQ(outer.bottom - outer.top, framed.bottom - framed.top);
    EXPECT_GE(outer.left, 0);
    EXPECT_GE(outer.top, 0);
    EXPECT_LE(outer.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_LE(outer.bottom, GetSystemMetrics(SM_CYSCREEN));
    kill_hard(process);
}
#endif

}  // namespace
}  // namespace zbl::test

namespace zbl::test {
namespace {

// One hostile data folder: what the two store files hold (absent: no file), and what the start
// must show.
struct HostileStart {
    const char* name;
    std::optional<std::string> accounts;  // bytes of accounts.json; "/" makes it a folder
    std::optional<std::string> settings;  // bytes of settings.json; "/" makes it a folder
    bool notice;                          // the start says that something was not used
};

// Both stores with `value` in every string field (JSON text of the value).
HostileStart every_string_field(const char* name, const std::string& value) {
    std::string accounts = R"({"version": 1, "active_id": )" + value + R"(, "accounts": [{"id": )" + value;
    for (const char* key :
         {"name", "email", "password_protected", "season_name", "competition_name", "competition_short", "match_label"})
        accounts += std::string(", \"") + key + "\": " + value;
    accounts += R"(, "season_id": 1}]})";
    std::string settings = "{";
    for (const char* key : {"csv_directory", "players_export_dir", "update_url"})
        settings += std::string(settings.size() > 1 ? ", " : "") + "\"" + key + "\": " + value;
    settings += R"(, "check_updates_on_start": false})";
    return {name, accounts, settings, false};
}

std::vector<HostileStart> hostile_starts() {
    const std::string mega = "\"" + std::string(1'000'000, 'x') + "\"";
    std::string deep = R"({"accounts": )" + std::string(10'000, '[') + std::string(10'000, ']') + "}";
    std::vector<HostileStart> starts = {
        every_string_field("null", "null"),
        every_string_field("number", "42"),
        every_string_field("array", "[1, \"a\"]"),
        {"1 MB strings", std::nullopt, std::nullopt, false},
        {"NaN interval", std::nullopt, R"({"csv_poll_interval_sec": "NaN", "check_updates_on_start": false})", true},
        {"negative interval", std::nullopt, R"({"csv_poll_interval_sec": -5, "check_updates_on_start": false})", true},
        {"nested 10000 deep", deep, deep, true},
        {"folders", "/", "/", true},
        {"not UTF-8", "{\"version\": 1, \"accounts\": [{\"id\": \"a\", \"name\": \"\xff\xfe\"}]}",
         "{\"csv_directory\": \"\xc3\x28\"}", true},
        {"an account that is no account", R"({"version": 1, "accounts": [7, "x", {"id": "a1", "name": "A"}]})",
         std::nullopt, true},
    };
    // One account with a 1 MB string in each of its texts (the whole file under the 8 MB the store reads).
    std::string accounts = R"({"version": 1, "active_id": "a1", "accounts": [{"id": "a1")";
    for (const char* key :
         {"name", "email", "password_protected", "season_name", "competition_name", "competition_short", "match_label"})
        accounts += std::string(", \"") + key + "\": " + mega;
    accounts += "}]}";
    starts[3].accounts = accounts;
    starts[3].settings = R"({"csv_directory": )" + mega + R"(, "players_export_dir": )" + mega + R"(, "update_url": )" +
                         mega + R"(, "check_updates_on_start": false})";
    return starts;
}

// The settled probe's line, parsed: "screen=… dialogs=… titles=…".
struct Settled {
    std::string line;
    bool has(const std::string& part) const { return line.find(part) != std::string::npos; }
};

TEST_F(Program, HostileStoreFilesStartToAUsableWindowAndAreKeptAsTheyWere) {
    const std::vector<HostileStart> starts = hostile_starts();
    struct Running {
        std::unique_ptr<TempDir> home;
        std::unique_ptr<QProcess> process;
    };
    std::vector<Running> running;
    // All at once: each start waits for its automatic sign-in's moment.
    for (const HostileStart& start : starts) {
        Running r{std::make_unique<TempDir>(), std::make_unique<QProcess>()};
        const auto data = r.home->path() / ".zbl_api";
        std::filesystem::create_directories(data);
        for (const auto& [file, bytes] :
             {std::pair{"accounts.json", start.accounts}, {"settings.json", start.settings}}) {
            if (!bytes) continue;
            if (*bytes == "/")
                std::filesystem::create_directories(data / file);
            else
                write_file(data / file, *bytes);
        }
        QProcessEnvironment env = environment();
        env.insert("HOME", QString::fromStdString(r.home->path().string()));
        env.insert(ui::STARTUP_PROBE_ENV, ui::STARTUP_PROBE_SETTLED);
        r.process->setProcessEnvironment(env);
        r.process->setProcessChannelMode(QProcess::MergedChannels);
        // Into a file, not read back through a pipe: under Wine, with the starts all at once, the
        // last line of the slowest start often went missing on the pipe's way back.
        r.process->setStandardOutputFile(QString::fromStdString((r.home->path() / "output.txt").string()));
        r.process->start(QString::fromUtf8(ZBL_PROGRAM), {});
        running.push_back(std::move(r));
    }
    for (size_t i = 0; i < starts.size(); ++i) {
        const HostileStart& start = starts[i];
        SCOPED_TRACE(start.name);
        QProcess& process = *running[i].process;
        ASSERT_TRUE(process.waitForFinished(60000));
        const std::string output = read_file(running[i].home->path() / "output.txt");
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << output.substr(0, 4000);
        EXPECT_EQ(process.exitCode(), 0) << output.substr(0, 4000);
        const size_t at = output.find("[ZBL] startup-probe settled ");
        ASSERT_NE(at, std::string::npos) << output.substr(0, 4000);
        const Settled settled{output.substr(at, output.find('\n', at) - at)};
        EXPECT_TRUE(settled.has(" screen=accounts ")) << settled.line;
        EXPECT_TRUE(settled.has(" usable=1")) << settled.line;
        EXPECT_FALSE(settled.has("Neočekávaná chyba")) << settled.line;
        if (start.notice)
            EXPECT_TRUE(settled.has("titles=Uložená data")) << settled.line;
        else
            EXPECT_TRUE(settled.has(" dialogs=0 ")) << settled.line;
        // Nothing rewritten silently: each file is as it was, or was never touched.
        const auto data = running[i].home->path() / ".zbl_api";
        for (const auto& [file, bytes] :
             {std::pair{"accounts.json", start.accounts}, {"settings.json", start.settings}}) {
            if (!bytes) continue;
            if (*bytes == "/")
                EXPECT_TRUE(std::filesystem::is_directory(data / file)) << file;
            else
                EXPECT_EQ(read_file(data / file), *bytes) << file;
        }
    }
}

}  // namespace
}  // namespace zbl::test
