/*
 * Tests the desktop entry that starts the program at login, and how it is kept in step with the
 * saved settings. Each test that touches files first makes a TestHome, and the entry is then
 * expected below that home's .config/autostart. Quoting is checked in two ways: against exact
 * strings, and by having GLib launch a real script from the written entry and report the path it
 * was started with. The last test covers store_autostart, which changes the entry and the settings
 * together.
 */
#include "settings/autostart_entry.hpp"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "settings/settings_file.hpp"
#include "support/test_home.hpp"

namespace settings {
namespace {

namespace fs = std::filesystem;

// Makes a program at `program` that writes its own path, as it was started, into `marker`.
void make_program(const fs::path& program, const fs::path& marker) {
  fs::create_directories(program.parent_path());
  // printf adds no line break, so the marker holds exactly the path in $0. The marker's path
  // stands in single quotes and must therefore contain none itself.
  test::write_text(program, "#!/bin/sh\nprintf '%s' \"$0\" > '" + marker.string() + "'\n");
  ::chmod(program.c_str(), 0755);
}

// Starts the entry the way the desktop does, through GLib's launcher, and waits for the child.
std::string launch_entry(const fs::path& entry, const fs::path& marker) {
  // Gives null when GLib cannot load the entry or does not find its program. The returned text
  // then differs from the expected path and shows up in the failed comparison.
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
  if (!info) return "GLib refused the entry";
  GPid pid = 0;
  GError* error = nullptr;
  // G_SPAWN_DO_NOT_REAP_CHILD leaves the child to the waitpid below. The launcher takes a C
  // callback, so the lambda captures nothing and gets `pid` through the data pointer.
  gboolean started = g_desktop_app_info_launch_uris_as_manager(
      info, nullptr, nullptr, static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
      [](GDesktopAppInfo*, GPid child, gpointer data) { *static_cast<GPid*>(data) = child; }, &pid, &error);
  g_object_unref(info);
  if (!started) {
    // Copied before g_error_free releases the message.
    std::string text = error->message;
    g_error_free(error);
    return text;
  }
  // Waiting for the child to end makes sure the marker has been written before it is read.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return test::slurp(marker);
}

// GLib checks that the program exists before it expands "%%", so a path with "%" is left to the
// quoting test below.
class ExecQuoting : public testing::TestWithParam<const char*> {};

TEST_P(ExecQuoting, TheDesktopStartsTheProgramAtThatVeryPath) {
  test::TestHome home;
  // Only the folder carries the unusual characters. The marker lies outside it, so the script's
  // own quoting is not affected.
  fs::path program = home.root() / GetParam() / "kelto";
  fs::path marker = home.root() / "started";
  make_program(program, marker);
  AutostartEntry entry(program);
  ASSERT_TRUE(entry.set(true).has_value());
  EXPECT_EQ(launch_entry(home.home() / ".config" / "autostart" / "Kelto.desktop", marker), program.string());
}

// The last row holds a literal backslash before "s" and before "n". A key file reads these pairs
// as a space and a line break, so a missing escape would start a different path.
INSTANTIATE_TEST_SUITE_P(Rows, ExecQuoting,
                         testing::Values("plain", "with space", "double \"quote\"", "single 'quote'", "dollar $HOME",
                                         "back `tick`", "back\\slash", "two \\\\ slashes", "semi;amp&pipe|",
                                         "lt<gt>~star*q?hash#", "(paren)=equals", "图片 folder", "tab-free\\s\\n"));

// Two layers apply in turn. Quoting puts a backslash before a quote, backtick, dollar sign or
// backslash; the key file then doubles every backslash.
TEST(QuoteExecArgument, EscapesForTheQuotingAndThenForTheKeyFile) {
  EXPECT_EQ(quote_exec_argument("/opt/kelto").value(), "\"/opt/kelto\"");
  EXPECT_EQ(quote_exec_argument("/a b/\"k\"").value(), "\"/a b/\\\\\"k\\\\\"\"");
  // One backslash becomes two by quoting and four by the key file's escaping.
  EXPECT_EQ(quote_exec_argument("/a\\b").value(), "\"/a\\\\\\\\b\"");
  // A percent sign is doubled instead, because a single one begins a field code in Exec.
  EXPECT_EQ(quote_exec_argument("/$x`y%").value(), "\"/\\\\$x\\\\`y%%\"");
  // Control characters and invalid UTF-8 give an error, not an altered path.
  EXPECT_FALSE(quote_exec_argument("/a\nb").has_value());
  EXPECT_FALSE(quote_exec_argument("/a\tb").has_value());
  EXPECT_FALSE(quote_exec_argument("/a\xff").has_value());
}

TEST(AutostartEntry, EnableDisableAndDisableAgain) {
  test::TestHome home;
  fs::path file = home.home() / ".config" / "autostart" / "Kelto.desktop";
  AutostartEntry entry(fs::path("/opt/kelto/kelto"));
  EXPECT_FALSE(entry.registered());
  ASSERT_TRUE(entry.set(true).has_value());
  EXPECT_TRUE(entry.registered());
  // The whole file is compared, so a change to any key or to their order shows here.
  EXPECT_EQ(test::slurp(file),
            "[Desktop Entry]\nType=Application\nName=Kelto\nExec=\"/opt/kelto/kelto\"\nIcon=kelto\nTerminal=false\n");
  ASSERT_TRUE(entry.set(false).has_value());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(entry.registered());
  // Removing an entry that is already gone is what was asked for.
  EXPECT_TRUE(entry.set(false).has_value());
}

TEST(AutostartEntry, TheRunningProgramIsTheDefault) {
  test::TestHome home;
  AutostartEntry entry;
  ASSERT_TRUE(entry.set(true).has_value());
  std::string text = test::slurp(home.home() / ".config" / "autostart" / "Kelto.desktop");
  // Under test the running program is the test binary, so the expected path is read from
  // /proc/self/exe.
  EXPECT_NE(text.find("Exec=\"" + fs::read_symlink("/proc/self/exe").string() + "\"\n"), std::string::npos) << text;
}

TEST(AutostartEntry, CountsOnlyALiveEntry) {
  test::TestHome home;
  fs::path file = home.home() / ".config" / "autostart" / "Kelto.desktop";
  AutostartEntry entry;
  // A non-empty Exec in the [Desktop Entry] group is enough, even if it names another copy. Spaces
  // around "=" and CRLF line ends are accepted. Hidden=true, an empty Exec or an Exec in another
  // group means not registered.
  struct Row {
    const char* text;
    bool registered;
  };
  for (Row row : {Row{"[Desktop Entry]\nExec=/other/copy/kelto\n", true},
                  Row{"[Desktop Entry]\r\nType=Application\r\nExec = kelto\r\n", true},
                  Row{"[Desktop Entry]\nExec=kelto\nHidden=true\n", false}, Row{"[Desktop Entry]\nExec=\n", false},
                  Row{"[Other]\nExec=kelto\n", false}, Row{"", false}}) {
    test::write_text(file, row.text);
    EXPECT_EQ(entry.registered(), row.registered) << row.text;
  }
  // The file has to go first, since a directory cannot be created over it. A directory at the
  // entry's path must not count as an entry.
  fs::remove(file);
  fs::create_directories(file);
  EXPECT_FALSE(entry.registered());
}

TEST(AutostartEntry, ReportsAFolderThatCannotBeMade) {
  test::TestHome home;
  // A plain file takes the place of the folder, so creating the folder fails with error 20,
  // ENOTDIR.
  test::write_text(home.home() / ".config" / "autostart", "a file");
  auto set = AutostartEntry(fs::path("/opt/kelto")).set(true);
  ASSERT_FALSE(set.has_value());
  fs::path folder = home.home() / ".config" / "autostart";
  EXPECT_EQ(set.error().message,
            "Could not create the autostart folder " + folder.string() + ": Not a directory (os error 20)");
}

TEST(StoreAutostart, AFailedEntryChangeSavesNothing) {
  test::TestHome home;
  // The line break makes quoting fail, so the entry cannot be written.
  AutostartEntry entry(fs::path("/opt/bad\npath"));
  auto stored = store_autostart(entry, true);
  ASSERT_FALSE(stored.has_value());
  EXPECT_EQ(stored.error().message, "Could not create the autostart entry " +
                                        (home.home() / ".config" / "autostart" / "Kelto.desktop").string() +
                                        ": the path holds a control character");
  // The failure must come before the settings are saved; otherwise they would claim an autostart
  // that does not exist.
  EXPECT_FALSE(fs::exists(home.app_config() / "settings.json"));

  AutostartEntry good(fs::path("/opt/kelto"));
  ASSERT_TRUE(store_autostart(good, true).has_value());
  EXPECT_TRUE(load_settings().autostart);
  ASSERT_TRUE(store_autostart(good, false).has_value());
  // Switching off twice succeeds, because removing an absent entry is no error.
  ASSERT_TRUE(store_autostart(good, false).has_value());
  EXPECT_FALSE(load_settings().autostart);
}

}  // namespace
}  // namespace settings
