// The document cycle without a window: real pictures in a temporary folder, the real loader,
// engine and save thread; the view is a set of recording callbacks.
#include "controller/Document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <mutex>

#include "../common/Corpus.h"
#include "../common/PinnedBytes.h"
#include "../files/Fixtures.h"
#include "base/IniFile.h"
#include "files/FilterFile.h"
#include "files/JpegCodec.h"
#include <sys/stat.h>

#include <fstream>
#include <thread>

namespace kv {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

// Records what the document shows and runs the tasks it posts when the test pumps them.
struct RecordingView {
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
  int beeps = 0, previews = 0, closes = 0, questions = 0;
  bool answer = true;
  std::vector<std::string> errors, infos;
  std::string filterText, status[3];

  DocumentView Make() {
    DocumentView v;
    v.ShowPreview = [this](const Bitmap&) { ++previews; };
    v.Beep = [this] { ++beeps; };
    v.ShowError = [this](const std::string& t) { errors.push_back(t); };
    v.ShowInformation = [this](const std::string& t) { infos.push_back(t); };
    v.AskYesNo = [this](const std::string&) { ++questions; return answer; };
    v.ShowFilterText = [this](const std::string& t) { filterText = t; };
    v.SetStatus = [this](int panel, const std::string& t) { status[panel] = t; };
    v.CloseNow = [this] { ++closes; };
    v.PostToWindowThread = [this](std::function<void()> task) {
      std::lock_guard lock(mutex);
      tasks.push_back(std::move(task));
    };
    return v;
  }
  void Pump() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex);
        if (tasks.empty()) return;
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      task();
    }
  }
};

Bitmap Grey(int w, int h, uint8_t v) {
  Bitmap b(w, h);
  b.Fill(v, v, v);
  return b;
}

class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) test::WriteBytes(dir / name, test::JpegOf(Grey(120, 80, 100)));
    TSaveParams params;
    document = std::make_unique<TDocument>(view.Make(), params);
    document->SetViewSize(1000, 700);
  }
  void TearDown() override {
    if (document) document->WaitForSave();
    view.Pump();
  }
  TempDir dir;
  RecordingView view;
  std::unique_ptr<TDocument> document;
};

TEST_F(DocumentTest, OpensTheFolderAndStepsThroughIt) {
  ASSERT_TRUE(document->OpenFromCommandLine(dir / "a.jpg"));
  EXPECT_TRUE(document->PictureLoaded);
  EXPECT_EQ(document->Files.Count(), 3);
  EXPECT_EQ(view.status[2], "1/3");
  EXPECT_EQ(view.filterText, "Filter: Aus");
  EXPECT_EQ(document->Next(), NavResult::Opened);
  EXPECT_EQ(document->CurrentFile().filename(), "b.jpg");
  EXPECT_EQ(document->Next(), NavResult::Opened);
  EXPECT_EQ(document->Next(), NavResult::Beep);
  EXPECT_EQ(view.beeps, 1);
  EXPECT_EQ(document->CurrentFile().filename(), "c.jpg");
  EXPECT_EQ(document->First(), NavResult::Opened);
  EXPECT_EQ(document->CurrentFile().filename(), "a.jpg");
}

TEST_F(DocumentTest, SteppingBackShowsThePreviousPictureUnchanged) {
  Bitmap dark = Grey(120, 80, 40);
  test::WriteBytes(dir / "b.jpg", test::JpegOf(dark));
  ASSERT_TRUE(document->OpenFromCommandLine(dir / "a.jpg"));
  const Bitmap first = document->OrigBitmap2;
  document->Next();
  EXPECT_LT(document->OrigBitmap2.Pixel(5, 5).g, 60);
  document->Previous();
  EXPECT_EQ(document->CurrentFile().filename(), "a.jpg");
  EXPECT_EQ(document->OrigBitmap2, first);
  // A picture changed on disk since is read again.
  test::WriteBytes(dir / "b.jpg", test::JpegOf(Grey(120, 80, 200)));
  std::filesystem::last_write_time(dir / "b.jpg", std::filesystem::last_write_time(dir / "b.jpg") + std::chrono::seconds(5));
  document->Next();
  EXPECT_GT(document->OrigBitmap2.Pixel(5, 5).g, 180);
}

// The picture kept for going back brings its preview along; a view that changed size meanwhile
// gets a preview reduced for its new size, the same as opening the picture afresh gives.
TEST_F(DocumentTest, SteppingBackUsesTheKeptPreviewOnlyForTheSameViewSize) {
  Bitmap stripes(600, 400);
  for (int y = 0; y < stripes.Height(); ++y)
    for (int x = 0; x < stripes.Width(); ++x) stripes.SetPixel(x, y, uint8_t(x * 7), uint8_t(y * 3), uint8_t((x + y) % 256));
  test::WriteBytes(dir / "a.jpg", test::JpegOf(stripes));
  for (const auto& [width, height] : {std::pair{302, 202}, std::pair{202, 136}}) {
    SCOPED_TRACE(width);
    document->SetViewSize(302, 202);
    ASSERT_TRUE(document->OpenFromCommandLine(dir / "a.jpg"));
    document->Next();
    document->SetViewSize(width, height);
    document->Previous();
    ASSERT_EQ(document->CurrentFile().filename(), "a.jpg");
    TDocument fresh{DocumentView{}};
    fresh.SetViewSize(width, height);
    ASSERT_TRUE(fresh.OpenPicture(dir / "a.jpg"));
    EXPECT_EQ(document->OrigBitmap.Width(), fresh.OrigBitmap.Width());
    EXPECT_EQ(document->OrigBitmap, fresh.OrigBitmap);
  }
}

TEST_F(DocumentTest, RendersOnlyWhenTheControlIsReleased) {
  ASSERT_TRUE(document->OpenFromCommandLine(dir / "a.jpg"));
  const int afterOpen = document->Renders;
  for (int step = 1; step <= 5; ++step) {
    document->Params().Aperture = step / 10.0;
    document->ParameterChanged();
  }
  EXPECT_EQ(document->Renders, afterOpen) << "dragging moves only the value";
  document->ControlReleased();
  EXPECT_EQ(document->Renders, afterOpen + 1);
  document->ControlReleased();
  EXPECT_EQ(document->Renders, afterOpen + 1) << "nothing changed since the last render";
  EXPECT_GT(document->PreviewBitmap.Pixel(10, 10).g, 110);
  EXPECT_EQ(view.filterText, "Filter: individuell");
  document->ResetAllControls();
  EXPECT_EQ(document->Renders, afterOpen + 1) << "a reset renders nothing by itself";
  document->ControlReleased();
  EXPECT_EQ(view.filterText, "Filter: Aus");
}

TEST_F(DocumentTest, SmallPicturesAreNotEnlargedAndLargeOnesFitTheView) {
  ASSERT_TRUE(document->OpenFromCommandLine(dir / "a.jpg"));
  EXPECT_EQ(document->Faktor, 1.0f);
  EXPECT_EQ(document->OrigBitmap.Width(), 120);
  test::WriteBytes(dir / "big.jpg", test::JpegOf(Grey(2400, 1000, 90)));
  ASSERT_TRUE(document->OpenPicture(dir / "big.jpg"));
  EXPECT_FLOAT_EQ(document->Faktor, 2400.0f / 998.0f);
  EXPECT_EQ(document->OrigBitmap.Width(), 998);
  EXPECT_EQ(document->OrigBitmap2.Width(), 2400);
}

TEST_F(DocumentTest, ASmallerViewRefitsThePictureAndKeepsTheVignetteCentre) {
  test::WriteBytes(dir / "big.jpg", test::JpegOf(Grey(2400, 1600, 90)));
  ASSERT_TRUE(document->OpenPicture(dir / "big.jpg"));
  const OpticalCentre before = document->PreviewProcess.Centre();
  EXPECT_EQ(document->OrigBitmap.Width(), 998);
  const int renders = document->Renders;
  document->SetViewSize(602, 402);
  document->FitToView();
  EXPECT_EQ(document->OrigBitmap.Width(), 600);
  EXPECT_EQ(document->Renders, renders + 1);
  EXPECT_NEAR(document->PreviewProcess.Centre().x, before.x * 600.0 / 998.0, 1.0);
  document->FitToView();
  EXPECT_EQ(document->Renders, renders + 1) << "same size: nothing to do";
}

TEST_F(DocumentTest, ParametersResetOnThePictureChangeUnlessKept) {
  ASSERT_TRUE(document->OpenFromCommandLine(dir / "a.jpg"));
  document->Params().Aperture = 1.0;
  document->ParameterChanged();
  document->ControlReleased();
  document->Next();
  EXPECT_EQ(document->Params().Aperture, 0.0);
  EXPECT_DOUBLE_EQ(document->LastActiveSet.Aperture, 10) << "the last active setting is kept";
  document->SaveOptions.NoReset = true;
  document->Params().Aperture = 1.0;
  document->ParameterChanged();
  document->Next();
  EXPECT_EQ(document->Params().Aperture, 1.0) << "kein Reset";
}

TEST_F(DocumentTest, SaveAndNextShowsTheNextPictureAndWritesPictureAndFilterFile) {
  ASSERT_TRUE(document->OpenFromCommandLine(dir / "a.jpg"));
  document->Params().Aperture = 1.0;
  document->ParameterChanged();
  document->ControlReleased();
  ASSERT_TRUE(document->Save(SaveCommand::SaveNext));
  EXPECT_EQ(document->CurrentFile().filename(), "b.jpg") << "the next picture shows while the save runs";
  document->WaitForSave();
  view.Pump();
  EXPECT_TRUE(view.errors.empty()) << view.errors.front();
  ASSERT_TRUE(std::filesystem::exists(dir / "a_kv.jpg"));
  TMyJpegImageEx saved(dir / "a_kv.jpg");
  saved.Load();
  EXPECT_GT(saved.GetOriginal().Pixel(60, 40).g, 115) << "brightened at full resolution";
  EXPECT_NE(view.status[1].find("gespeichert"), std::string::npos);

  // The filter file beside the original brings the edit back.
  const auto belonging = BelongingFilterFiles(dir / "a.jpg");
  ASSERT_EQ(belonging.size(), 1u);
  ASSERT_TRUE(document->OpenPicture(dir / "a.jpg"));
  for (const auto& e : view.errors) ADD_FAILURE() << e;
  EXPECT_DOUBLE_EQ(document->Params().Aperture, 1.0);
  EXPECT_EQ(document->FilterState, fsFilterFile);
  EXPECT_NE(view.filterText.find("Filter: "), std::string::npos);
}

// The save thread copies the pixels of the picture left for itself: going back gives the same
// pixels, whether the save has ended or not, and the save writes the picture it was given.
TEST_F(DocumentTest, SteppingBackAfterSaveAndNextShowsThePictureThatWasSaved) {
  Bitmap stripes(120, 80);
  for (int y = 0; y < stripes.Height(); ++y)
    for (int x = 0; x < stripes.Width(); ++x) stripes.SetPixel(x, y, uint8_t(x * 2), uint8_t(60 + y), 90);
  test::WriteBytes(dir / "a.jpg", test::JpegOf(stripes));
  for (const bool waitFirst : {true, false}) {
    SCOPED_TRACE(waitFirst);
    std::filesystem::remove(dir / "a_kv.jpg");
    ASSERT_TRUE(document->OpenFromCommandLine(dir / "a.jpg"));
    const Bitmap first = document->OrigBitmap2;
    ASSERT_TRUE(document->Save(SaveCommand::SaveNext));
    EXPECT_EQ(document->CurrentFile().filename(), "b.jpg");
    if (waitFirst) document->WaitForSave();
    document->Previous();
    EXPECT_EQ(document->CurrentFile().filename(), "a.jpg");
    EXPECT_EQ(document->OrigBitmap2, first);
    document->WaitForSave();
    view.Pump();
    for (const auto& e : view.errors) ADD_FAILURE() << e;
    TMyJpegImageEx saved(dir / "a_kv.jpg");
    saved.Load();
    EXPECT_EQ(saved.GetOriginal().Width(), 120);
    EXPECT_NEAR(saved.GetOriginal().Pixel(100, 40).r, 200, 8) << "the stripes were saved";
  }
}

// Where no step follows (the first picture has none before it), the picture keeps its pixels
// at once and the save still ends and is reported.
TEST_F(DocumentTest, SaveAndPreviousOnTheFirstPictureKeepsItsPixels) {
  ASSERT_TRUE(document->OpenFromCommandLine(dir / "a.jpg"));
  const Bitmap first = document->OrigBitmap2;
  ASSERT_TRUE(document->Save(SaveCommand::SavePrevious));
  EXPECT_EQ(view.beeps, 1);
  EXPECT_EQ(document->CurrentFile().filename(), "a.jpg");
  EXPECT_EQ(document->OrigBitmap2, first);
  document->WaitForSave();
  view.Pump();
  EXPECT_NE(view.status[1].find("gespeichert"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir / "a_kv.jpg"));
  EXPECT_EQ(document->OrigBitmap2, first);
}

TEST_F(DocumentTest, WebSaveUsesTheWebNameAndWritesNoFilterFile) {
  test::WriteBytes(dir / "Straße am See.jpg", test::JpegOf(Grey(300, 200, 100)));
  ASSERT_TRUE(document->OpenPicture(dir / "Straße am See.jpg"));
  EXPECT_EQ(document->ProposedWebTarget().filename(), "Strasse_am_See_kvw.jpg");
  ASSERT_TRUE(document->Save(SaveCommand::WebMaxSize));
  document->WaitForSave();
  view.Pump();
  EXPECT_TRUE(std::filesystem::exists(dir / "Strasse_am_See_kvw.jpg"));
  EXPECT_TRUE(BelongingFilterFiles(dir / "Straße am See.jpg").empty());
}

TEST_F(DocumentTest, BatchSettingsWriteOnlyTheTodoFile) {
  ASSERT_TRUE(document->OpenFromCommandLine(dir / "a.jpg"));
  document->Params().Blue = -0.2f;
  ASSERT_TRUE(document->SaveBatchSettings());
  EXPECT_FALSE(std::filesystem::exists(dir / "a_kv.jpg")) << "no picture is saved";
  const auto files = BelongingFilterFiles(dir / "a.jpg");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(IsBatchFilterFile(files.front()));
  // Opening the picture with its batch file and saving it by hand finishes the job.
  ASSERT_TRUE(document->OpenPicture(dir / "a.jpg"));
  EXPECT_FLOAT_EQ(document->Params().Blue, -0.2f);
  ASSERT_TRUE(document->Save(SaveCommand::Save));
  document->WaitForSave();
  view.Pump();
  EXPECT_FALSE(std::filesystem::exists(dir / files.front())) << "moved to the trash";
}

TEST_F(DocumentTest, ExistingTargetIsOverwrittenOnlyAfterYes) {
  ASSERT_TRUE(document->OpenFromCommandLine(dir / "a.jpg"));
  ASSERT_TRUE(document->Save(SaveCommand::Save));
  document->WaitForSave();
  view.Pump();
  const auto before = std::filesystem::last_write_time(dir / "a_kv.jpg");
  view.answer = false;
  EXPECT_FALSE(document->Save(SaveCommand::Save));
  EXPECT_EQ(view.questions, 1);
  EXPECT_EQ(std::filesystem::last_write_time(dir / "a_kv.jpg"), before);
  view.answer = true;
  EXPECT_TRUE(document->Save(SaveCommand::Save));
}

TEST_F(DocumentTest, ClosingWhileSavingWaitsForTheSave) {
  // Big enough that the save is still running when the close is asked for.
  test::WriteBytes(dir / "a.jpg", test::JpegOf(Grey(4000, 3000, 100)));
  ASSERT_TRUE(document->OpenFromCommandLine(dir / "a.jpg"));
  ASSERT_TRUE(document->Save(SaveCommand::Save));
  ASSERT_TRUE(document->SaveRunning());
  EXPECT_FALSE(document->RequestClose());
  EXPECT_EQ(view.infos.back(), "Das Programm wird erst geschlossen, wenn die Operation beendet ist!");
  EXPECT_FALSE(document->Save(SaveCommand::Save)) << "no second save while one runs";
  document->WaitForSave();
  view.Pump();
  EXPECT_EQ(view.closes, 1);
  EXPECT_TRUE(document->RequestClose());
}

TEST_F(DocumentTest, LargePictureIsNeitherPrefetchedNorCopiedForItsSave) {
  // 7300 x 7200 is just above the large-picture limit of 52,428,800 pixels.
  test::WriteBytes(dir / "0-large.jpg", test::JpegOf(Bitmap(7300, 7200), 70));
  ASSERT_TRUE(document->OpenFromCommandLine(dir / "a.jpg"));
  EXPECT_EQ(document->PrefetchTarget().filename(), "b.jpg");
  ASSERT_TRUE(document->OpenPicture(dir / "0-large.jpg"));
  EXPECT_TRUE(document->PrefetchTarget().empty()) << "nothing is read ahead beside a large picture";
  ASSERT_TRUE(document->Save(SaveCommand::Save));
  // The completion waits for the window thread (the pump below), so this holds however fast the
  // save is.
  EXPECT_TRUE(document->OrigBitmap2.Empty()) << "the save thread holds the only copy";
  document->WaitForSave();
  view.Pump();
  EXPECT_TRUE(view.errors.empty()) << view.errors.front();
  EXPECT_EQ(document->OrigBitmap2.Width(), 7300) << "taken back from the file after the save";
  EXPECT_TRUE(std::filesystem::exists(dir / "0-large_kv.jpg"));
}

TEST_F(DocumentTest, DamagedPictureGivesAMessageAndTheFolderStaysUsable) {
  test::WriteBytes(dir / "b.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00});
  ASSERT_TRUE(document->OpenFromCommandLine(dir / "a.jpg"));
  document->Next();
  ASSERT_FALSE(view.errors.empty());
  EXPECT_NE(view.errors.back().find("b.jpg"), std::string::npos);
  EXPECT_EQ(document->CurrentFile().filename(), "a.jpg") << "the picture shown stays";
}

TEST_F(DocumentTest, FilterFileOnTheCommandLineOpensItsPicture) {
  ASSERT_TRUE(document->OpenFromCommandLine(dir / "a.jpg"));
  document->Params().Red = 0.3f;
  document->ParameterChanged();
  ASSERT_TRUE(document->Save(SaveCommand::Save));
  document->WaitForSave();
  view.Pump();
  const auto kvf = BelongingFilterFiles(dir / "a.jpg");
  ASSERT_EQ(kvf.size(), 1u);
  TDocument fresh(view.Make());
  const bool opened = fresh.OpenFromCommandLine(dir / kvf.front());
  for (const auto& e : view.errors) ADD_FAILURE() << e;
  ASSERT_TRUE(opened) << kvf.front();
  EXPECT_EQ(fresh.CurrentFile().filename(), "a.jpg");
  EXPECT_FLOAT_EQ(fresh.Params().Red, 0.3f);
  std::filesystem::remove(dir / "a.jpg");
  TDocument orphan(view.Make());
  EXPECT_FALSE(orphan.OpenFromCommandLine(dir / kvf.front()));
  EXPECT_EQ(view.infos.back(), "Das zur Filterdatei gehörige Originalbild \"a.jpg\" befindet sich nicht im gleichen Ordner!");
}

TEST_F(DocumentTest, DamagedMetadataOpensThePictureWithANotice) {
  PictureMetadata md;
  md.exif["Exif.Image.Model"] = std::string("TK-1");
  Bytes jpeg = test::JpegWithMetadata(Grey(120, 80, 100), md);
  const std::string marker = "Exif";
  const auto at = std::search(jpeg.begin(), jpeg.end(), marker.begin(), marker.end());
  ASSERT_NE(at, jpeg.end());
  at[6] = 'X', at[7] = 'X';  // the TIFF header
  test::WriteBytes(dir / "a.jpg", jpeg);
  ASSERT_TRUE(document->OpenFromCommandLine(dir / "a.jpg"));
  ASSERT_EQ(view.infos.size(), 1u);
  EXPECT_NE(view.infos[0].find("Metadaten von a.jpg"), std::string::npos) << view.infos[0];
  EXPECT_TRUE(view.errors.empty());
}

TEST_F(DocumentTest, FilterFileNamingAPictureOfAnotherFolderOpensNothing) {
  const fs::path other = dir / "anderer";
  fs::create_directories(other);
  test::WriteBytes(other / "privat.jpg", test::JpegOf(Grey(60, 40, 200)));
  for (const std::string& related : {(other / "privat.jpg").string(), std::string("anderer/privat.jpg"),
                                     std::string("../") + dir.Path().filename().string() + "/anderer/privat.jpg"}) {
    WriteFileAtomically(dir / "x.kvf", "[Info]\nRelatedJPEG=" + related + "\n[Settings]\nLastRed=0.3\n");
    TDocument fresh(view.Make());
    EXPECT_FALSE(fresh.OpenFromCommandLine(dir / "x.kvf")) << related;
    EXPECT_TRUE(fresh.CurrentFile().empty()) << related;
  }
  // A picture of this folder whose filter file names a picture elsewhere as its saved result:
  // the file is not read, and saving writes only beside the picture.
  WriteFileAtomically(dir / "a.kvf", "[Info]\nRelatedJPEG=a.jpg\nSavedJPEG=anderer/privat.jpg\n[Settings]\n");
  const auto before = test::ReadBytes(other / "privat.jpg");
  ASSERT_TRUE(document->OpenFromCommandLine(dir / "a.jpg"));
  ASSERT_FALSE(view.errors.empty());
  EXPECT_NE(view.errors.back().find("SavedJPEG"), std::string::npos) << view.errors.back();
  ASSERT_TRUE(document->Save(SaveCommand::Save));
  document->WaitForSave();
  view.Pump();
  EXPECT_TRUE(fs::exists(dir / "a_kv.jpg"));
  EXPECT_EQ(test::ReadBytes(other / "privat.jpg"), before);
  EXPECT_FALSE(fs::exists(other / "privat.kvf"));
}

TEST_F(DocumentTest, SaveWithCaptureDateOptionGetsTheCaptureDateAsItsTime) {
  PictureMetadata md;
  md.exif["Exif.Photo.DateTimeOriginal"] = "2021:03:07 14:05:09";
  test::WriteBytes(dir / "d.jpg", test::JpegWithMetadata(Grey(120, 80, 100), md));
  document->SaveOptions.SubstFiletime = 2;  // "Exif-Aufnahmedatum übernehmen"
  ASSERT_TRUE(document->OpenPicture(dir / "d.jpg"));
  ASSERT_TRUE(document->Save(SaveCommand::Save));
  document->WaitForSave();
  view.Pump();
  struct stat saved {};
  ASSERT_EQ(::stat((dir / "d_kv.jpg").c_str(), &saved), 0);
  std::tm local{};
  const std::time_t t = saved.st_mtime;
  localtime_r(&t, &local);
  EXPECT_EQ(local.tm_year + 1900, 2021);
  EXPECT_EQ(local.tm_mon + 1, 3);
  EXPECT_EQ(local.tm_mday, 7);
  EXPECT_EQ(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec, 14 * 3600 + 5 * 60 + 9);
}

// A picture saved again with the original's modification time is another version: stepping
// back to it shows the new pixels, not the kept old ones.
TEST_F(DocumentTest, ASaveWithTheSameFileTimeIsNotTakenForTheOldPicture) {
  ASSERT_TRUE(document->OpenFromCommandLine(dir / "a.jpg"));
  document->SaveOptions.SubstFiletime = 1;  // the original's modification time
  ASSERT_TRUE(document->Save(SaveCommand::Save));
  document->WaitForSave();
  view.Pump();
  ASSERT_TRUE(document->OpenPicture(dir / "a_kv.jpg"));
  EXPECT_LT(document->OrigBitmap2.Pixel(5, 5).g, 110);
  ASSERT_TRUE(document->OpenPicture(dir / "a.jpg"));  // a_kv.jpg is kept with its pixels
  document->Params().Aperture = 1.5;
  document->ParameterChanged();
  view.answer = true;
  ASSERT_TRUE(document->Save(SaveCommand::Save));  // overwrites a_kv.jpg, brighter, same time
  document->WaitForSave();
  view.Pump();
  ASSERT_TRUE(document->OpenPicture(dir / "a_kv.jpg"));
  EXPECT_GT(document->OrigBitmap2.Pixel(5, 5).g, 130) << "the kept old pixels were shown";
}

// A change list made for another picture size, or for another picture, is applied only on yes.
TEST_F(DocumentTest, ChangeListThatDoesNotFitIsAskedFor) {
  struct Row {
    const char* related;
    int width, height;  // the size the list was made for
    bool answer;
    int questions, resultWidth;
  };
  for (const Row row : {Row{"a.jpg", 120, 80, false, 0, 60},    // own picture, fits: no question
                        Row{"a.jpg", 240, 160, false, 1, 120},  // made for a larger picture: asked
                        Row{"a.jpg", 240, 160, true, 1, 60},    // ... and applied on yes
                        Row{"x.jpg", 120, 80, false, 1, 120},   // another picture's list: asked
                        Row{"x.jpg", 120, 80, true, 1, 60}}) {
    SCOPED_TRACE(std::string(row.related) + " " + std::to_string(row.width) + (row.answer ? " yes" : " no"));
    std::ofstream(dir / "a.kvf", std::ios::binary)
        << "[Info]\nRelatedJPEG=" << row.related << "\n[Settings]\n[FormChanges]\nFormChangesCount=1\nRelatedWidth="
        << row.width << "\nRelatedHeight=" << row.height
        << "\n[FormChange0]\nChangeType=2\nTop=0\nLeft=0\nRight=60\nBottom=40\n";
    view.questions = 0;
    view.answer = row.answer;
    ASSERT_TRUE(document->OpenPicture(dir / "a.jpg"));
    EXPECT_EQ(view.questions, row.questions);
    EXPECT_EQ(document->OrigBitmap2.Width(), row.resultWidth);
    EXPECT_EQ(document->Changes.Empty(), row.resultWidth == 120);
    for (const auto& e : view.errors) ADD_FAILURE() << e;
    view.errors.clear();
  }
}

// A caption font text that cannot be read refuses the filter file when it is read, with one
// message that names the file once and the key; the picture opens without the filter set.
TEST_F(DocumentTest, BadCaptionFontRefusesTheFilterFileNamingItOnce) {
  std::ofstream(dir / "a.kvf", std::ios::binary)
      << "[Info]\nRelatedJPEG=a.jpg\n[Settings]\nLastAperture=5\nLastTextChecked=true\nLastTextFont=Arial\n";
  ASSERT_TRUE(document->OpenPicture(dir / "a.jpg"));
  EXPECT_TRUE(document->PictureLoaded);
  ASSERT_EQ(view.errors.size(), 1u);
  const std::string& message = view.errors[0];
  EXPECT_NE(message.find("LastTextFont"), std::string::npos) << message;
  const auto first = message.find("a.kvf");
  ASSERT_NE(first, std::string::npos) << message;
  EXPECT_EQ(message.find("a.kvf", first + 1), std::string::npos) << "named twice: " << message;
  EXPECT_EQ(document->CaptureFilterSet().Aperture, 0) << "the filter set was not applied";
}

// A watermark that cannot be used: the message, once, and the picture stays open with the
// caption left out.
TEST_F(DocumentTest, BadWatermarkIsReportedNotThrown) {
  test::WriteBytes(dir / "kaputt.png", Bytes{0x89, 'P', 'N', 'G', 0, 0, 0});
  {
    const std::string settings =
        "LastTextChecked=true\nLastTextString=Hallo\nLastWatermark=" + (dir / "kaputt.png").string() + "\n";
    std::ofstream(dir / "a.kvf", std::ios::binary) << "[Info]\nRelatedJPEG=a.jpg\n[Settings]\n" << settings;
    view.errors.clear();
    const int previews = view.previews;
    ASSERT_TRUE(document->OpenPicture(dir / "a.jpg"));
    EXPECT_TRUE(document->PictureLoaded);
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_NE(view.errors[0].find("Wasserzeichen"), std::string::npos) << view.errors[0];
    EXPECT_GT(view.previews, previews) << "the picture is shown";
    EXPECT_EQ(document->PreviewBitmap.Width(), 120);
    document->Params().Aperture = 0.5;
    document->ParameterChanged();
    document->ControlReleased();
    EXPECT_EQ(view.errors.size(), 1u) << "not repeated at every render";
    EXPECT_FALSE(document->CopyToClipboard());
    EXPECT_EQ(view.errors.size(), 2u);
    document->ResetAllControls();
  }
}

// The information box about the running save runs the event loop; a save that ends while it is
// open must still close the window afterwards, exactly once.
TEST_F(DocumentTest, ClosingAfterSaveAndNextClosesWhenTheSaveEndsDuringTheMessage) {
  test::WriteBytes(dir / "a.jpg", test::JpegOf(Grey(2000, 1500, 100)));
  bool inside = false;
  int closes = 0, closesInside = 0;
  TDocument* self = nullptr;
  DocumentView v = view.Make();
  v.ShowInformation = [&](const std::string&) {
    // The window's message box: the event loop runs while it is open, and the save ends.
    self->WaitForSave();
    view.Pump();
  };
  v.CloseNow = [&] {
    ++closes;
    if (inside) ++closesInside;
  };
  auto owned = std::make_unique<TDocument>(v);
  TDocument& doc = *owned;
  self = &doc;
  doc.SetViewSize(1000, 700);
  ASSERT_TRUE(doc.OpenFromCommandLine(dir / "a.jpg"));
  ASSERT_TRUE(doc.Save(SaveCommand::SaveNext));
  ASSERT_TRUE(doc.SaveRunning());
  inside = true;
  const bool closeNow = doc.RequestClose();
  inside = false;
  EXPECT_EQ(closesInside, 0) << "a close from inside the close request is lost by the window";
  for (int i = 0; i < 3000 && !closeNow && closes == 0; ++i) {  // up to 30 s on a loaded machine
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    view.Pump();
  }
  EXPECT_EQ((closeNow ? 1 : 0) + closes, 1) << "the window closes exactly once";
  doc.WaitForSave();
  view.Pump();
  owned.reset();
  std::lock_guard lock(view.mutex);
  view.tasks.clear();  // what the reader posted while it ended belongs to the document gone
}

// Every save's outcome reaches the user, also when the next save starts before the first one's
// completion ran.
TEST_F(DocumentTest, ASaveErrorIsReportedEvenWhenTheNextSaveStartedFirst) {
  ASSERT_TRUE(document->OpenFromCommandLine(dir / "a.jpg"));
  ASSERT_TRUE(document->Save(SaveCommand::SaveAs, dir / "fehlt" / "x.jpg"));  // the folder is missing
  document->WaitForSave();
  ASSERT_TRUE(document->Save(SaveCommand::SaveAs, dir / "y.jpg"));  // before the first completion ran
  document->WaitForSave();
  view.Pump();
  const auto saveErrors = std::count_if(view.errors.begin(), view.errors.end(), [](const std::string& e) {
    return e.starts_with("Fehler beim Speichern") && e.find("x.jpg") != std::string::npos;
  });
  EXPECT_EQ(saveErrors, 1);
  EXPECT_NE(view.status[1].find("gespeichert"), std::string::npos);
}

// A slider release after another renders what a fresh engine makes of the preview's picture with
// the same parameters: nothing cached from an earlier render (histograms, tables, masks, a
// previous preview) leaks into the next. Each step's preview is pinned as well, from the
// straightforward preview cycle.
TEST(DocumentPreview, EverySliderStepEqualsAFreshEngineAndItsPin) {
  REQUIRE_CORPUS();
  test::TempDir dir;
  fs::copy_file(test::CorpusFile("cam-canon-sx530-icc-makernotes.jpg"), dir / "a.jpg");
  TDocument document{DocumentView{}};
  document.SetViewSize(642, 482);
  document.SaveOptions.LoadFilter = false;
  ASSERT_TRUE(document.OpenPicture(dir / "a.jpg"));
  ASSERT_EQ(document.PreviewBitmap.Width(), 640);
  struct Step {
    const char* name;
    std::function<void(TProcessParams&)> change;
    uint64_t pin;
  };
  const Step steps[] = {
      {"aperture", [](TProcessParams& p) { p.Aperture = 0.8; }, 0x061e09f2ba76d1ebull},
      {"balanced saturation", [](TProcessParams& p) { p.Saturation[0] = 1.2; p.SaturationMode = 1; }, 0x1666f38da91510d0ull},
      {"aperture again", [](TProcessParams& p) { p.Aperture = 0.3; }, 0x277e1491a4edc90aull},
      {"contrast adjustment", [](TProcessParams& p) { p.ContAdjustment = 0.4; }, 0x2261c0ccc56610dbull},
      {"fill light", [](TProcessParams& p) { p.FillLight = 0.8f; p.FillLevel = 0.6f; p.FillResolution = 20; }, 0xb26b88fdf3f98658ull},
      {"fill amount", [](TProcessParams& p) { p.FillLight = 0.5f; }, 0x6a340f4ef37705c2ull},
      {"mask resolution", [](TProcessParams& p) { p.FillResolution = 45; }, 0x623089581a75dd78ull},
      {"mask mode", [](TProcessParams& p) { p.FillMM = 1; }, 0x9bce28f20847b7d6ull},
      {"clarity", [](TProcessParams& p) { p.ClarityStrength = 60; }, 0xfe70e367761ba275ull},
      {"vignette", [](TProcessParams& p) { p.VignettingStrength = 0.5f; }, 0x4b6bb0d328532fc4ull},
      {"fill light off", [](TProcessParams& p) { p.FillLight = 0; p.ClarityStrength = 0; p.VignettingStrength = 0; p.Aperture = 0.5; }, 0x9119043e7ec319c8ull},
      {"black and white", [](TProcessParams& p) { p.MixStrength = 1; p.MixRed = 0.5f; p.MixGreen = 0.3f; p.MixBlue = 0.2f; }, 0xaaf4f0b540d9402cull},
  };
  test::PinCheck check;
  check.Input(test::HashOf(document.OrigBitmap));
  for (const Step& step : steps) {
    step.change(document.Params());
    document.ParameterChanged();
    document.ControlReleased();
    TProcess fresh;
    fresh.AssignFrom(document.PreviewProcess, 1.0);
    Bitmap expected = document.OrigBitmap;
    fresh.Process(expected, expected.Bounds(), kStageHistograms);
    EXPECT_TRUE(document.PreviewBitmap == expected) << step.name;
    EXPECT_TRUE(fresh.Histograms() == document.PreviewProcess.Histograms()) << step.name;
    check.Expect(step.name, step.pin, test::HashOf(document.PreviewBitmap));
  }
}

}  // namespace
}  // namespace kv
