/*
 * Checks how optional programs are installed through a package manager: how a run's exit code and
 * text become an outcome, which runs are tried, and which failures end a request. The Installing
 * tests replace the installer, the process runner, the wait and the diagnostic sink; replies are
 * queued in the order of the runs, and a reply can create the wanted program in the temporary
 * folder that the locator searches. The Apt tests start real processes instead, using small shell
 * scripts named apt-get and pkexec in such a folder.
 */
#include "runtime/install_components.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <sstream>

#include "support/temp_dir.hpp"

namespace runtime {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct ClassifyCase {
  const char* name;
  std::int32_t exit_code;
  std::string output;
  InstallOutcome outcome;
};

class Classify : public testing::TestWithParam<ClassifyCase> {};

// Exit code 0 settles it before the text is read. Otherwise the phrases are tried in order,
// ignoring case: already installed, then missing root rights, then package or network not
// available. With code 1, "Failed to fetch x" followed by "Are You Root?" therefore gives
// NeedsElevation, and text that matches nothing gives Failed.
TEST_P(Classify, ExitCodeThenWords) {
  EXPECT_EQ(classify_install_result(GetParam().exit_code, GetParam().output), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Classify,
    testing::Values(
        ClassifyCase{"ZeroIsInstalledWhateverItSays", 0, "E: Unable to locate package x", InstallOutcome::Installed},
        ClassifyCase{"AlreadyNewest", 100, "ffmpeg is ALREADY the newest version (7:5.1).", InstallOutcome::Installed},
        // The first rule that matches wins.
        ClassifyCase{"AlreadyBeatsRoot", 100, "already installed\nare you root?", InstallOutcome::Installed},
        ClassifyCase{"NotRoot", 100,
                     "E: Could not open lock file /var/lib/dpkg/lock-frontend - open (13: Permission denied)\n"
                     "E: Unable to acquire the dpkg frontend lock, are you root?",
                     InstallOutcome::NeedsElevation},
        ClassifyCase{"RootBeatsNetwork", 1, "Failed to fetch x\nAre You Root?", InstallOutcome::NeedsElevation},
        ClassifyCase{"UnknownPackage", 100, "E: Unable to locate package pandoc", InstallOutcome::Unavailable},
        ClassifyCase{"NoCandidate", 100, "E: Package 'ffmpeg' has no installation candidate",
                     InstallOutcome::Unavailable},
        ClassifyCase{"NoNetwork", 100, "Temporary failure resolving 'deb.debian.org'", InstallOutcome::Unavailable},
        ClassifyCase{"AnythingElse", 100, "E: Sub-process /usr/bin/dpkg returned an error code (1)",
                     InstallOutcome::Failed},
        ClassifyCase{"NegativeCode", -1, "", InstallOutcome::Failed}),
    [](const auto& info) { return std::string(info.param.name); });

// An installer whose runs are given by the test.
class FakeInstaller final : public PackageInstaller {
 public:
  std::string_view name() const override { return "apt-get"; }
  // Gives up to two runs, the direct one before the elevated one, since the order of the list is
  // the order in which they are tried. No value at all means there is no way to install.
  std::optional<std::vector<InstallAttempt>> attempts(std::string_view package) override {
    // Counted before the presence check, so a test can see that the installer was asked even when
    // it has nothing to offer.
    ++asked;
    if (!present) return std::nullopt;
    std::vector<InstallAttempt> runs;
    if (direct) runs.push_back({"/direct", {std::string(package)}, 480s, false});
    if (elevated) runs.push_back({"/elevated", {std::string(package)}, 1200s, true});
    return runs;
  }
  bool present = true;
  // By default only the elevated run is on offer; tests of the direct path switch this on.
  bool direct = false;
  bool elevated = true;
  int asked = 0;
};

process::CommandOutput exited(int status, std::string out = "", std::string err = "") {
  return process::CommandOutput{status, std::move(out), std::move(err)};
}

// The runner answers from a list; a run that succeeds creates the program it was asked for, unless
// the test says the program stays missing.
class Installing : public testing::Test {
 protected:
  // Replies are used in the order they were queued, one per run. Any that a request does not reach
  // stay in the queue for the next install in the same test.
  void answer(core::Expected<process::CommandOutput> reply, bool creates = true) {
    replies.push_back({std::move(reply), creates});
  }

  // Puts an executable file where the locator looks, which is how an install becomes visible to
  // the code under test.
  void create(std::string_view program) {
    fs::path path = temp.path() / program;
    std::ofstream(path) << "#!/bin/sh\n";
    fs::permissions(path, fs::perms::owner_all);
  }

  core::Expected<void> install(const std::vector<std::string>& ids) { return install_components(ids, environment); }

  // Works back from the package, the last argument of a run, to the program its install should
  // bring. Packages shared by several ids need only one of them in the list.
  std::string program_of(const std::vector<std::string>& arguments) {
    std::string package = arguments.back();
    for (const char* id : {"media", "pandoc", "pdf-engine", "image-backend", "pdf-render"}) {
      if (install_package_for(id)->package == package) return std::string(install_package_for(id)->program);
    }
    return "unknown";
  }

  struct Reply {
    core::Expected<process::CommandOutput> output;
    bool creates;
  };
  test::TempDir temp;
  ToolLocator locator{[this] { return ToolPlaces{temp.path().string(), {}}; }};
  FakeInstaller installer;
  std::deque<Reply> replies;
  std::vector<std::string> runs;  // program and package of each run
  std::vector<std::string> diagnostics;
  std::vector<std::chrono::milliseconds> waits;
  // Declared after the installer and the locator it is built from, because members are initialised
  // in the order of their declaration.
  InstallEnvironment environment{.installer = installer,
                                 .locator = locator,
                                 .run = [this](const fs::path& program, const std::vector<std::string>& arguments,
                                               std::chrono::seconds) -> core::Expected<process::CommandOutput> {
                                   // Recorded before the reply is looked at, so runs that fail to
                                   // start or time out are counted too.
                                   runs.push_back(program.string() + " " + arguments.back());
                                   // A run the test did not plan for comes back as an error, and
                                   // its entry in runs shows which one it was.
                                   if (replies.empty()) return core::fail("no reply left");
                                   Reply reply = std::move(replies.front());
                                   replies.pop_front();
                                   // Only a reply that is an error blocks the file; the exit
                                   // status does not matter. A run that ends with 100 because the
                                   // package is already there thus still leaves its program
                                   // behind.
                                   if (reply.output && reply.creates) create(program_of(arguments));
                                   return reply.output;
                                 },
                                 .wait = [this](std::chrono::milliseconds pause) { waits.push_back(pause); },
                                 .diagnostic = [this](const std::string& line) { diagnostics.push_back(line); }};
};

TEST_F(Installing, EmptyRequestAsksNothing) {
  // With no package manager present, success shows that an empty list returns before the installer
  // is asked.
  installer.present = false;
  EXPECT_TRUE(install({}).has_value());
  EXPECT_EQ(installer.asked, 0);
}

TEST_F(Installing, NoPackageManagerEndsAtTheFirstPackagedId) {
  installer.present = false;
  // The codes carry winget in their names with apt-get as well; they are fixed texts to compare
  // against, not a sign of which manager ran.
  EXPECT_EQ(install({"media", "pandoc"}).error().message, "winget-missing");
  EXPECT_EQ(installer.asked, 1);
}

TEST_F(Installing, UnsupportedIdEndsWhereItStands) {
  answer(exited(0));
  // Ids are handled one after another with no check of the whole list beforehand: ffmpeg is
  // already installed when document-pdf ends the request, and pandoc is not reached.
  EXPECT_EQ(install({"media", "document-pdf", "pandoc"}).error().message, "unsupported-runtime-component");
  EXPECT_EQ(runs, std::vector<std::string>{"/elevated ffmpeg"});
  runs.clear();
  EXPECT_EQ(install({"native-pdf", "media"}).error().message, "unsupported-runtime-component");
  EXPECT_TRUE(runs.empty());
}

TEST_F(Installing, DirectRunThenElevatedWithOneDiagnosticLine) {
  installer.direct = true;
  // The second argument keeps the program missing, as it would be after a refused run; otherwise
  // this reply would create it.
  answer(exited(100, "", "E: Unable to acquire the dpkg frontend lock, are you root?\n"), false);
  answer(exited(0));
  EXPECT_TRUE(install({"pandoc"}).has_value());
  EXPECT_EQ(runs, (std::vector<std::string>{"/direct pandoc", "/elevated pandoc"}));
  // The exit status is printed as eight hex digits, so 100 becomes 0x00000064, and the newline at
  // the end of the output is dropped. The successful second run adds no line.
  EXPECT_EQ(diagnostics,
            std::vector<std::string>{"apt-get 0x00000064: E: Unable to acquire the dpkg frontend lock, are you root?"});
}

TEST_F(Installing, DirectRunInstalledNeedsNoElevation) {
  installer.direct = true;
  // Exit code 100 is overruled by the text, so the elevated run, which is also on offer, is not
  // used.
  answer(exited(100, "pandoc is already the newest version (2.17).\n"));
  EXPECT_TRUE(install({"pandoc"}).has_value());
  EXPECT_EQ(runs.size(), 1u);
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(Installing, SharedPackageOnceButAFailedOneAgain) {
  answer(exited(0));
  EXPECT_TRUE(install({"pdf-render", "pdf-to-word"}).has_value());
  // Both ids need the same package, so the second is satisfied by the first one's run.
  EXPECT_EQ(runs.size(), 1u);

  // Takes away the program left by the first request, so that the next one starts with it missing.
  fs::remove(temp.path() / "pdftoppm");
  runs.clear();
  // A failed package is not remembered as done, so the second id runs it again and uses the next
  // reply.
  answer(exited(1, "E: Sub-process /usr/bin/dpkg returned an error code (1)"), false);
  answer(exited(0));
  // The first failure is what the request reports, though the second id got the package in.
  EXPECT_EQ(install({"pdf-render", "pdf-to-word"}).error().message, "winget-install-failed");
  EXPECT_EQ(runs.size(), 2u);
}

// One failure of the first id, with the code it must give and whether the second id is still
// tried.
struct EndCase {
  const char* name;
  bool direct;  // the failing run is the direct one (else the elevated one)
  core::Expected<process::CommandOutput> reply;
  bool creates;
  const char* code;
  bool ends;  // the next id is not tried
};

// WithParamInterface adds the parameter to a fixture that already has a base class of its own.
class Ending : public Installing, public testing::WithParamInterface<EndCase> {};

TEST_P(Ending, CodeAndWhetherTheRequestGoesOn) {
  const EndCase& c = GetParam();
  // Exactly one kind of run is offered, so the failure cannot be followed by a second attempt at
  // the same package.
  installer.direct = c.direct;
  installer.elevated = !c.direct;
  answer(c.reply, c.creates);
  // Meant for pandoc; it stays unused when the first failure ends the request.
  answer(exited(0));
  auto result = install({"media", "pandoc"});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, c.code);
  // The page tells the failures apart by the code, which is the text itself.
  EXPECT_EQ(result.error().code, std::optional<std::string>(c.code));
  // One run if the request ended with media, two if it went on to pandoc.
  EXPECT_EQ(runs.size(), c.ends ? 1u : 2u);
}

// Failures to launch, timeouts and unavailable packages end the request; a declined elevation, a
// failed install and a program that is not found afterwards let it go on. A timeout has a code of
// its own only for the direct run, while for the elevated one it counts as a failed launch. Exit
// codes 126 and 127 of an elevated run both mean declined.
INSTANTIATE_TEST_SUITE_P(
    Cases, Ending,
    testing::Values(
        EndCase{"LaunchFailed", true, core::fail("Could not start the command: No such file"), true,
                "winget-launch-failed", true},
        EndCase{"TimedOut", true, core::fail("The command did not finish within 480 seconds."), true,
                "winget-install-timeout", true},
        EndCase{"ElevatedTimeoutIsLaunchFailed", false, core::fail("The command did not finish within 1200 seconds."),
                true, "winget-launch-failed", true},
        EndCase{"Unavailable", true, exited(100, "E: Unable to locate package ffmpeg"), false, "winget-unavailable",
                true},
        EndCase{"ElevatedUnavailable", false, exited(100, "Failed to fetch http://deb.debian.org/x"), false,
                "winget-unavailable", true},
        EndCase{"DeclinedByExit126", false, exited(126), false, "winget-elevation-declined", false},
        EndCase{"DeclinedByExit127", false,
                exited(127, "", "Error executing command as another user: Request dismissed"), false,
                "winget-elevation-declined", false},
        EndCase{"ElevatedFailed", false, exited(100, "E: Broken packages"), false, "winget-install-failed", false},
        EndCase{"DirectFailedWithNoElevationLeft", true, exited(100, "E: Broken packages"), false,
                "winget-install-failed", false},
        EndCase{"InstalledButNotFound", false, exited(0), false, "winget-install-missing-binary", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The declined media and the failed pandoc are both failures that let the request go on, so the
// first one is reported after all three runs, although pdf-engine succeeds.
TEST_F(Installing, FirstRememberedCodeUnlessALaterOneEndsTheRequest) {
  answer(exited(126), false);
  answer(exited(100, "E: Broken packages"), false);
  answer(exited(0));
  EXPECT_EQ(install({"media", "pandoc", "pdf-engine"}).error().message, "winget-elevation-declined");
  EXPECT_EQ(runs.size(), 3u);

  runs.clear();
  answer(exited(126), false);
  // This failure ends the request, so its code replaces the remembered refusal and pdf-engine is
  // not tried.
  answer(exited(100, "E: Unable to locate package pandoc"), false);
  EXPECT_EQ(install({"media", "pandoc", "pdf-engine"}).error().message, "winget-unavailable");
  EXPECT_EQ(runs.size(), 2u);
}

TEST_F(Installing, EndsOutsideTheRunsCarryTheirCodesToo) {
  installer.present = false;
  auto missing = install({"media"});
  // Comparing the whole error covers the code field along with the message.
  EXPECT_EQ(missing.error(), core::fail_with_code("winget-missing").error());
  installer.present = true;
  auto unsupported = install({"native-pdf"});
  EXPECT_EQ(unsupported.error(), core::fail_with_code("unsupported-runtime-component").error());
  // A remembered failure keeps its code while the remaining ids are tried.
  answer(exited(126), false);
  answer(exited(0));
  auto declined = install({"media", "pandoc"});
  EXPECT_EQ(declined.error(), core::fail_with_code("winget-elevation-declined").error());
}

TEST_F(Installing, SecondLookFindsTheProgram) {
  // The run reports success but leaves no program, so the first look finds nothing.
  answer(exited(0), false);
  // The program appears during the pause, so only a look made after the wait can find it. The
  // single entry in waits shows that one pause of 2000 ms was enough.
  environment.wait = [this](std::chrono::milliseconds pause) {
    waits.push_back(pause);
    create("ffmpeg");
  };
  EXPECT_TRUE(install({"media"}).has_value());
  EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>{2000ms});
}

TEST_F(Installing, FoundAtOnceNeedsNoWait) {
  answer(exited(0));
  EXPECT_TRUE(install({"media"}).has_value());
  // The run itself created the program, so the pause is skipped altogether.
  EXPECT_TRUE(waits.empty());
}

// Programs in one temporary folder, found by a locator that sees only that folder.
class Apt : public testing::Test {
 protected:
  // Wraps the body in an executable shell script and returns its path, so a test can compare it
  // with the program the installer chose.
  fs::path script(const std::string& name, const std::string& body) {
    fs::path path = temp.path() / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
  std::string log() {
    std::stringstream text;
    text << std::ifstream(temp.path() / "argv.log").rdbuf();
    return text.str();
  }
  // Logs its argv, prints `output`, creates ffmpeg a second later and exits with `status`.
  void fake_apt_get(const std::string& output, int status) {
    // The file is made in the background after one second, so the script has already exited when
    // the first look happens, and the file is there by the end of the two second pause. The
    // background part sends its output to /dev/null so that it does not keep the script's output
    // pipe open after the exit.
    script("apt-get", "echo \"apt-get $*\" >> '" + (temp.path() / "argv.log").string() + "'\n" + "echo '" + output +
                          "'\n" + "(sleep 1; printf '#!/bin/sh\\n' > '" + (temp.path() / "ffmpeg").string() +
                          "'; chmod 700 '" + (temp.path() / "ffmpeg").string() + "') >/dev/null 2>&1 &\n" + "exit " +
                          std::to_string(status));
  }
  void fake_pkexec() {
    // Logs first and then becomes the command it was given, so the pkexec line comes before the
    // apt-get line in the log.
    script("pkexec", "echo \"pkexec $*\" >> '" + (temp.path() / "argv.log").string() + "'\nexec \"$@\"");
  }

  test::TempDir temp;
  ToolLocator locator{[this] { return ToolPlaces{temp.path().string(), {}}; }};
};

TEST_F(Apt, AttemptsAsRootAndThroughPkexec) {
  // No apt-get script exists yet, so there is nothing to offer. The second constructor argument
  // says whether the process has root rights.
  EXPECT_EQ(AptInstaller(locator, false).attempts("ffmpeg"), std::nullopt);
  fs::path apt_get = script("apt-get", "exit 0");
  auto direct = AptInstaller(locator, true).attempts("ffmpeg");
  ASSERT_TRUE(direct.has_value());
  // With root rights one plain run is enough, and it is not marked as elevated.
  ASSERT_EQ(direct->size(), 1u);
  EXPECT_EQ((*direct)[0].program, apt_get);
  EXPECT_EQ((*direct)[0].arguments, (std::vector<std::string>{"install", "-y", "--no-install-recommends", "ffmpeg"}));
  EXPECT_FALSE((*direct)[0].elevated);
  // Not root and no pkexec: no way to get the rights.
  EXPECT_EQ(AptInstaller(locator, false).attempts("ffmpeg"), std::nullopt);
}

TEST_F(Apt, InstallsThroughPkexecAndFindsTheProgramOnTheSecondLook) {
  fake_apt_get("Setting up ffmpeg (7:5.1.4-0+deb12u1) ...", 0);
  fake_pkexec();
  AptInstaller installer(locator, false);
  // No runner and no wait are set here, so the scripts are really started and the test takes as
  // long as the real pause.
  InstallEnvironment environment{.installer = installer, .locator = locator};
  EXPECT_TRUE(install_components({"media"}, environment).has_value());
  const std::string apt_get = (temp.path() / "apt-get").string();
  // apt-get is passed to pkexec by its full path, while the script logs its own short name.
  EXPECT_EQ(log(), "pkexec " + apt_get + " install -y --no-install-recommends ffmpeg\n" +
                       "apt-get install -y --no-install-recommends ffmpeg\n");
}

TEST_F(Apt, AFailingRunAsRootIsReportedWithItsLine) {
  fake_apt_get("E: Sub-process /usr/bin/dpkg returned an error code (1)", 1);
  // As root there is no elevated run to fall back on, so the single failure decides the result.
  AptInstaller installer(locator, true);
  std::vector<std::string> lines;
  InstallEnvironment environment{.installer = installer,
                                 .locator = locator,
                                 .diagnostic = [&](const std::string& line) { lines.push_back(line); }};
  EXPECT_EQ(install_components({"media"}, environment).error().message, "winget-install-failed");
  EXPECT_EQ(log(), "apt-get install -y --no-install-recommends ffmpeg\n");
  // Exit status 1 in eight hex digits, followed by the line that apt-get printed.
  EXPECT_EQ(lines,
            std::vector<std::string>{"apt-get 0x00000001: E: Sub-process /usr/bin/dpkg returned an error code (1)"});
}

}  // namespace
}  // namespace runtime
