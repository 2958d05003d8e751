// The single-instance hand-over over a real local socket, and the trash.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdlib>

#include "base/IniFile.h"
#include "files/FileList.h"
#include "files/LastPicsList.h"
#include "files/SingleInstance.h"
#include "files/Trash.h"
#include "tests/files/Fixtures.h"

namespace kv {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "settings_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

TEST(SingleInstance, SecondStartHandsItsArgumentsOver) {
  App();
  TempDir dir;
  const std::string socket = (dir / "instance").string();
  TSingleInstance first(socket);
  std::vector<TSingleInstance::Arguments> received;
  ASSERT_TRUE(first.Listen([&](const TSingleInstance::Arguments& args) { received.push_back(args); }));
  // Only the same user may connect.
  struct stat info {};
  ASSERT_EQ(::stat(socket.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 077, 0u);

  TSingleInstance second(socket);
  EXPECT_FALSE(second.Listen({}));
  // Several names, with blanks at their ends and inside, arrive one by one as they were given.
  const TSingleInstance::Arguments handed{"/home/anna/Bilder/IMG 1.jpg", " b.jpg ", "/home/anna/c d.kvf"};
  EXPECT_TRUE(second.HandOver(handed));
  QElapsedTimer timer;
  timer.start();
  while (received.empty() && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], handed);
}

TEST(SingleInstance, OnlyWholeHandOversAreTaken) {
  const struct {
    std::string bytes;
    std::optional<TSingleInstance::Arguments> args;
  } cases[] = {
      {EncodeHandOver({"a b.jpg", "c.jpg"}), TSingleInstance::Arguments{"a b.jpg", "c.jpg"}},
      {EncodeHandOver({}), TSingleInstance::Arguments{}},
      {"", std::nullopt},                         // the probe of a starting instance
      {std::string("a.jpg\0", 6), std::nullopt},  // cut off before its end
      {std::string("a.jpg\0b\n", 8), std::nullopt},  // last name cut off
      {std::string(2 << 20, 'x') + std::string("\0\n", 2), std::nullopt},  // far beyond a command line
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeHandOver(c.bytes), c.args) << c.bytes.size();
}

TEST(SingleInstance, SocketOfACrashedInstanceIsTakenOver) {
  App();
  TempDir dir;
  const std::string socket = (dir / "instance").string();
  WriteFileAtomically(socket, "");  // a leftover that nobody answers on
  TSingleInstance first(socket);
  EXPECT_TRUE(first.Listen({}));
  TSingleInstance nobody((dir / "none").string());
  EXPECT_FALSE(nobody.HandOver({"x.jpg"}, 200));
  EXPECT_NE(DefaultInstanceSocketPath().find("kelvano-instance"), std::string::npos);
}

TEST(Trash, RecyclingMovesThePictureAndItsFilterFilesToTheTrash) {
  App();
  TempDir dir;
  const test::TrashBeside trash(dir);
  const fs::path picture = dir / "IMG_1.jpg";
  WriteFileAtomically(picture, "picture");
  IniFile kvf;
  kvf.Write("Info", "RelatedJPEG", "IMG_1.jpg");
  kvf.Save(dir / "IMG_1_sw.kvf");
  TLastPicsList recent;
  recent.AddTop(picture.string());
  TFileList list;
  list.Assign({picture.string()});
  // The trash lies in the test's own data folder, on the same file system as the picture.
  ASSERT_TRUE(RecycleOriginal(picture, recent, list));
  EXPECT_FALSE(fs::exists(picture));
  EXPECT_FALSE(fs::exists(dir / "IMG_1_sw.kvf"));
  EXPECT_EQ(ReadWholeFile(trash.Trash() / "files" / "IMG_1.jpg"), "picture");
  EXPECT_TRUE(fs::exists(trash.Trash() / "files" / "IMG_1_sw.kvf"));
  EXPECT_TRUE(fs::exists(trash.Trash() / "info" / "IMG_1.jpg.trashinfo"));
  EXPECT_EQ(recent.Count(), 0);
  EXPECT_TRUE(list.CurrentDeleted);
  EXPECT_FALSE(MoveToTrash(dir / "fehlt.jpg"));
}

}  // namespace
}  // namespace kv
