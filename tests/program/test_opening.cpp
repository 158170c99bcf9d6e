// Opening a video from the column, and the web and mail links, in a program
// folder of the test's own.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "program_support.h"

using namespace vcl;
using namespace ptest;

namespace {

namespace fs = std::filesystem;

// Clicks in the main window lead to one of two records: shellRequests for what went to the shell,
// and messages, which the OnModalBegin hook fills while a message box is up. SetUp points the
// executable's name into a fresh temporary folder, so the files a test puts there decide whether a
// row opens its video or reports it missing. The Expect helpers demand exact counts, so a test
// that clicks again has to clear the records in between. ClickRow also keeps the column as it was
// before the row's click, for ExpectColumnUntouched to compare with.
class Opening : public MainWindowTest {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/zudodi-ptests-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // Set ahead of the base SetUp, so that whatever it builds already finds the test's folder.
        // No such executable is created: the tests need just the folder part of the name.
        Application->SetExeName(folder + "/zudodi-cad-demo");
        MainWindowTest::SetUp();
        Application->OnModalBegin = [this](TCustomForm& form) { OnMessage(form); };
    }
    void TearDown() override {
        // The base goes first, while the name and the folder still stand; the folder is removed
        // last, with whatever the test left in it.
        MainWindowTest::TearDown();
        Application->SetExeName("");
        fs::remove_all(folder);
    }

    // Creates an empty file in the test's folder; the content is of no account, since the tests
    // look at the request and not at a playing video. A failed ASSERT leaves this helper, not the
    // calling test.
    void Touch(const std::string& name) {
        const int fd = open((folder + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0) << name;
        close(fd);
    }

    // What the message box showed, read while it is up; then it is closed
    // as `closeBox` says.
    void OnMessage(TCustomForm& form) {
        auto* box = dynamic_cast<TMessageForm*>(&form);
        ASSERT_NE(box, nullptr) << form.ClassName();
        // The button count starts at 0 and grows in the loop below, which looks at the box's
        // direct children.
        Message m{box->Caption(), box->Message->Caption(), 0};
        for (int i = 0; i < box->ControlCount(); ++i)
            if (auto* b = dynamic_cast<TButton*>(box->Controls(i))) {
                ++m.buttons;
                EXPECT_EQ(b->Caption(), "OK");
            }
        // Stored before closeBox runs, so the record does not depend on how the box is closed.
        messages.push_back(m);
        closeBox(*box);
    }

    // The column is saved between the two clicks: after the module has laid it out, before the
    // row's click could change it. Rows are 38 apart from 48 and 33 high, so 16 more lands near a
    // button's middle: row 2 is clicked at 48 + 76 + 16 = 140.
    void ClickRow(const ModulePoint& module, int row) {
        ClickModule(Form(), module);
        columnBefore = VideoButtons();
        ClickAt(Form(), 100, 48 + 38 * row + 16);
    }

    // Compares the button pointers, not their captions. The last top follows from the number of
    // rows: eleven rows give 48 + 38 * 10 = 428. Needs columnBefore filled after the module's
    // click.
    void ExpectColumnUntouched(int lastTop) {
        EXPECT_EQ(VideoButtons(), columnBefore);
        EXPECT_EQ(Form().LastButtonTop, lastTop);
    }

    // `hint` is the name from the button, not the one on disk: with CUSTOS.avi in the folder the
    // request still says Custos.avi. The file goes in quotes, while the parameters and the
    // directory are the bare folder without a closing slash.
    void ExpectOpened(const std::string& hint) {
        ASSERT_EQ(shellRequests.size(), 1u);
        const shell::ShellRequest& r = shellRequests[0];
        EXPECT_EQ(r.owner, Application->Handle());
        // Two zero handles would pass the comparison above.
        EXPECT_NE(r.owner, 0u);
        EXPECT_EQ(r.verb, "Open");
        EXPECT_EQ(r.file, "\"" + folder + "/" + hint + "\"");
        EXPECT_EQ(r.parameters, folder);
        EXPECT_EQ(r.directory, folder);
        EXPECT_EQ(r.show, 1);
        EXPECT_TRUE(messages.empty());
    }

    void ExpectMissingMessage(const std::string& path) {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].caption, kTitle);
        EXPECT_EQ(messages[0].text, "Arquivo " + path + " não encontrado");
        EXPECT_EQ(messages[0].buttons, 1);
        EXPECT_TRUE(shellRequests.empty()) << "something ran after the message";
    }

    struct Message {
        std::string caption, text;
        int buttons;
    };
    std::string folder;
    std::vector<Message> messages;
    // Not owned, and kept for comparison alone: the next module click replaces these buttons.
    std::vector<TSpeedButton*> columnBefore;
    // Has to leave a ModalResult, or the showing would go on; a test may put its own way of
    // closing here.
    std::function<void(TMessageForm&)> closeBox = [](TMessageForm& box) { box.ModalResult = mrOk; };
};

// An alias is matched by its start: MEDIND~1.avi finds "Medindo Moldes.avi". Of two candidates for
// ENCAIX~1.avi, "Encaixe Inteligente.avi" comes first, since 'I' is a lower byte than 'm'. The
// expected request carries the alias itself, not the long name.
TEST_F(Opening, VideoOpensWhenItsFileIsThereAsWindowsWouldFindIt) {
    const struct {
        const char* what;
        ModulePoint module;
        int row, lastTop;
        const char* hint;
        std::vector<std::string> files, folders;
        bool opens;
    } cases[] = {
        {"present", kPlotting, 0, 48, "Plotando.avi", {"Plotando.avi"}, {}, true},
        {"letter case differs", kCosting, 0, 48, "Custos.avi", {"CUSTOS.avi"}, {}, true},
        {"missing", kPlotting, 0, 48, "Plotando.avi", {"Custos.avi"}, {}, false},
        {"a folder of that name", kPlotting, 0, 48, "Plotando.avi", {}, {"Plotando.avi"}, false},
        {"two blanks kept", kGrading, 1, 124, "Graduando camiseta  ponto a ponto.avi",
         {"Graduando camiseta  ponto a ponto.avi"}, {}, true},
        {"one blank is another name", kGrading, 1, 124, "Graduando camiseta  ponto a ponto.avi",
         {"Graduando camiseta ponto a ponto.avi"}, {}, false},
        {"short alias of a long name", kPatternMaking, 6, 428, "MEDIND~1.avi", {"Medindo Moldes.avi"},
         {}, true},
        {"alias of the first long name in byte order", kNesting, 2, 200, "ENCAIX~1.avi",
         {"Encaixe manual.avi", "Encaixe Inteligente.avi"}, {}, true},
        {"alias with no long name behind it", kPatternMaking, 10, 428, "FAZEND~1.avi",
         {"Custos.avi"}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the folder but keeps it, because the executable's name still points there. The
        // same window serves all the cases.
        for (auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry);
        for (auto& f : c.files) Touch(f);
        for (auto& d : c.folders) fs::create_directory(folder + "/" + d);
        shellRequests.clear();
        messages.clear();
        // The count runs on across cases, so it is compared with its value just before the click.
        const int reports = crash::ReportCount();

        ClickRow(c.module, c.row);
        // Makes sure the click meets the intended row, as the expected path is built from this
        // name.
        ASSERT_EQ(VideoButtons().at(c.row)->Hint, c.hint);
        if (c.opens) ExpectOpened(c.hint);
        else ExpectMissingMessage(folder + "/" + c.hint);
        EXPECT_EQ(crash::ReportCount(), reports) << "the silent abort was reported";
        ExpectColumnUntouched(c.lastTop);
    }
}

TEST_F(Opening, MessageBoxClosesEveryWayAndNothingFollowsIt) {
    const struct {
        const char* how;
        std::function<void(TMessageForm&)> close;
    } ways[] = {
        {"its button", [](TMessageForm& b) {
             const TRect r = b.OkButton->BoundsRect();
             const int x = r.Left + r.Width() / 2, y = r.Top + r.Height() / 2;
             // The click takes both halves, press and release, at the button's centre in the
             // form's coordinates.
             b.HandleMouseDown(mbLeft, x, y, 1, ssLeft);
             b.HandleMouseUp(mbLeft, x, y, 0);
         }},
        {"Enter", [](TMessageForm& b) { b.HandleKeyDown(vk::Return, 0); }},
        {"Escape", [](TMessageForm& b) { b.HandleKeyDown(vk::Escape, 0); }},
        {"a close request", [](TMessageForm& b) { b.HandleCloseRequest(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        messages.clear();
        shellRequests.clear();
        bool closed = false;
        // Captures this round's locals by reference; each round puts in a new function before its
        // click.
        closeBox = [&](TMessageForm& box) {
            way.close(box);
            // Noted before the fallback below sets a result, which would otherwise hide a way that
            // does not close the box.
            closed = box.ModalResult != mrNone;
            if (!closed) box.ModalResult = mrOk;  // let the test go on
        };
        ClickRow(kCosting, 0);
        EXPECT_TRUE(closed);
        ExpectMissingMessage(folder + "/Custos.avi");
        EXPECT_TRUE(Form().Enabled()) << "the window stays disabled after the box";
    }
}

TEST_F(Opening, FileAddedAfterTheMessageOpensOnTheNextClick) {
    ClickRow(kCosting, 0);
    ExpectMissingMessage(folder + "/Custos.avi");
    Touch("Custos.avi");
    messages.clear();
    // Clicks the first row directly, as its button spans 48 to 81. ClickRow would click the module
    // again and build a new column.
    ClickAt(Form(), 100, 60);
    ExpectOpened("Custos.avi");
}

TEST_F(Opening, ProgramFolderIsDerivedAtEveryClick) {
    ClickRow(kCosting, 0);
    ExpectMissingMessage(folder + "/Custos.avi");
    // The executable now seems to live at the root: the folder is "/" and
    // the path keeps both delimiters.
    if (FileExists("/Custos.avi")) GTEST_SKIP() << "/Custos.avi exists on this machine";
    // The column stays as it was, so a folder remembered from the first click or from the layout
    // would show up in the second message.
    Application->SetExeName("/zudodi-cad-demo");
    messages.clear();
    ClickAt(Form(), 100, 60);
    ExpectMissingMessage("//Custos.avi");
}

// An executable whose folder could not be found (a bare name: neither
// /proc nor argv[0] gave a path) looks for nothing in "/" or in the folder
// the program runs in, and names the file as the table gives it.
TEST_F(Opening, WithoutAProgramFolderTheVideoIsMissing) {
    Application->SetExeName("zudodi-cad-demo");
    ASSERT_EQ(ProgramFolder(), "");
    ClickRow(kCosting, 0);
    ExpectMissingMessage("Custos.avi");
}

TEST_F(Opening, WebAndMailLinksGoToTheShellBare) {
    ClickModule(Form(), kNesting);
    // Saved by hand, since no ClickRow does it here.
    columnBefore = VideoButtons();
    const struct { int x, y; const char* target; } links[] = {
        {700, 60, "www.zudodi.com.br"}, {660, 125, "mailto:sac@zudodi.com.br"}};
    for (const auto& link : links) {
        shellRequests.clear();
        ClickAt(Form(), link.x, link.y);
        // A second click on the same link has to send a second request, equal to the first.
        ClickAt(Form(), link.x, link.y);
        ASSERT_EQ(shellRequests.size(), 2u) << link.target;
        for (const auto& r : shellRequests) {
            EXPECT_EQ(r.owner, Application->Handle());
            EXPECT_EQ(r.verb, "Open");
            EXPECT_EQ(r.file, link.target);
            EXPECT_EQ(r.parameters, folder);
            EXPECT_EQ(r.directory, folder);
            EXPECT_EQ(r.show, 1);
        }
    }
    ExpectColumnUntouched(200);
    EXPECT_TRUE(messages.empty());
}

}  // namespace
