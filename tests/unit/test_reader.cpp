// Building components from a definition: what binds by name, what fails and
// how a failure leaves the tree.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "buttons.h"
#include "classes.h"
#include "comctrls.h"
#include "extctrls.h"
#include "forms.h"
#include "formtext.h"
#include "resources.h"
#include "stdctrls.h"
#include "streaming.h"

using namespace vcl;

namespace {

// A small form with fields and one handler, as a program's form declares
// them.
class TfX : public TForm {
public:
    // The reader checks this name against the root line of a definition: text that opens with
    // `object fX: TfOther` is refused for this class. It is also the resource name in the error
    // when no definition is found.
    VCL_CLASSNAME(TfX)
    using TForm::TForm;
    TButton* Button1 = nullptr;
    TPageControl* Pages = nullptr;
    int clicks = 0;
    void Button1Click(TObject*) { ++clicks; }

    // Turns the handler name in a definition into an event bound to this form. The table is static
    // and shared by all instances, so Find takes `this` to pick the one that gets the call. A name
    // missing from it, such as Button2Click, makes the read fail with "unknown method".
    TNotifyEvent MethodAddress(const std::string& name) override {
        static const TMethodTable<TfX> methods{{{"Button1Click", &TfX::Button1Click}}};
        return methods.Find(this, name);
    }
    // Offers the form a component under its name. A name without an entry, such as Note, leaves
    // the component built but unbound, whereas an entry whose field type does not fit, such as a
    // TLabel named Button1, ends the read.
    bool SetFieldAddress(const std::string& name, TComponent* c) override {
        // The lambda runs once, on the first call. Sharing its table between forms works because
        // the entries are member pointers, which refer to no instance until Set receives `*this`.
        static const TFieldTable<TfX> fields = [] {
            TFieldTable<TfX> t;
            t.Add("Button1", &TfX::Button1);
            t.Add("Pages", &TfX::Pages);
            return t;
        }();
        return fields.Set(*this, name, c);
    }
};

// A form whose definition the test registers as a resource.
class TfBroken : public TfX {
public:
    // Its own class name gives this form a resource of its own, so registering that one leaves TfX
    // without a definition, which MissingDefinitionIsResourceNotFound relies on.
    VCL_CLASSNAME(TfBroken)
    using TfX::TfX;
};

// The callback would supply files that the text refers to. Definitions here carry their data
// inline, so a request for a file throws instead of depending on the disk.
TFormObject Parse(const std::string& text) {
    return ParseFormText(text, [](const std::string& name) -> std::vector<uint8_t> {
        throw EReadError("no file " + name);
    });
}

class Reader : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. Component classes used in the definitions must
    // be registered by then; TNoSuch stays out so that one case can fail on it. The root needs no
    // entry here because Read constructs it.
    static void SetUpTestSuite() {
        RegisterControlClasses();
        RegisterClass<TButton>("TButton");
        RegisterClass<TLabel>("TLabel");
        RegisterClass<TPageControl>("TPageControl");
        RegisterClass<TTabSheet>("TTabSheet");
        RegisterClass<TSpeedButton>("TSpeedButton");
        RegisterClass<TImage>("TImage");
    }
    // Reads `text` into a fresh TfX owned by `owner`.
    TfX* Read(const std::string& text) {
        // The form goes into the member before reading starts, so when ReadComponentTree throws,
        // the partly read form survives for the test to inspect.
        form.reset(new TfX(&owner));
        ReadComponentTree(form.get(), Parse(text));
        return form.get();
    }
    // Must stay declared before `form`: members are destroyed in reverse order, so the form goes
    // while its owner still exists.
    TComponent owner{nullptr};
    std::unique_ptr<TfX> form;
};

TEST_F(Reader, FieldsAndHandlersBindByName) {
    TfX* f = Read(R"(object fX: TfX
  Caption = 'x'
  object Button1: TButton
    Left = 8
    Width = 90
    Caption = 'Go'
    OnClick = Button1Click
  end
  object Note: TLabel
    Caption = 'no field for me'
  end
end)");
    ASSERT_NE(f->Button1, nullptr);
    EXPECT_EQ(f->Button1, f->FindComponent("Button1"));
    EXPECT_EQ(f->Button1->Owner(), f);
    EXPECT_EQ(f->Button1->Parent(), f);
    EXPECT_EQ(f->Button1->Left(), 8);
    EXPECT_EQ(f->Button1->Width(), 90);
    EXPECT_EQ(f->Name(), "fX");
    ASSERT_TRUE(f->Button1->OnClick);
    // Firing the event shows that it is bound to this very form, since `clicks` belongs to the
    // instance.
    f->Button1->OnClick(f->Button1);
    EXPECT_EQ(f->clicks, 1);
    // A component without a field is built all the same.
    EXPECT_NE(f->FindComponent("Note"), nullptr);
    EXPECT_EQ(f->ComponentCount(), 2);
    EXPECT_EQ(f->Button1->ComponentState & (csLoading | csReading), 0u) << "Loaded did not run";
}

// The definition names Second before either sheet exists, so the reference can only be settled
// after the children of Pages have been read. Sheets are indexed in the order they are written:
// First is 0, Second is 1.
TEST_F(Reader, ActivePageIsResolvedOnceThePagesAreRead) {
    TfX* f = Read(R"(object fX: TfX
  object Pages: TPageControl
    ActivePage = Second
    object First: TTabSheet
    end
    object Second: TTabSheet
    end
  end
end)");
    ASSERT_NE(f->Pages, nullptr);
    ASSERT_EQ(f->Pages->PageCount(), 2);
    EXPECT_EQ(f->Pages->ActivePage(), f->FindComponent("Second"));
    EXPECT_TRUE(f->Pages->Pages(1)->Visible());
    EXPECT_FALSE(f->Pages->Pages(0)->Visible());
}

TEST_F(Reader, FailuresNameWhereTheyHappened) {
    // Most expected messages start with the path from the root to the failing spot, as in
    // fX.Button1.Font.Hieght. The field mismatch is an exception and starts at the component's
    // name.
    const struct {
        const char* what;
        const char* body;  // the form's contents
        const char* className;
        const char* message;
    } cases[] = {
        {"unknown class", "  object Thing: TNoSuch\n  end\n", "EClassNotFound",
         "fX.Thing: unknown class TNoSuch"},
        {"unknown property", "  object Button1: TButton\n    Widht = 10\n  end\n", "EReadError",
         "fX.Button1.Widht: unknown property"},
        {"unknown property of a sub-object", "  object Button1: TButton\n    Font.Hieght = 10\n  end\n",
         "EReadError", "fX.Button1.Font.Hieght: unknown property"},
        {"unknown property of the root", "  Colour = 5\n", "EReadError", "fX.Colour: unknown property"},
        {"unknown handler", "  object Button1: TButton\n    OnClick = Button2Click\n  end\n",
         "EReadError", "fX.Button1.OnClick: unknown method Button2Click"},
        {"string for an integer", "  object Button1: TButton\n    Width = 'wide'\n  end\n",
         "EReadError", "fX.Button1.Width: integer expected"},
        {"integer for a string", "  object Button1: TButton\n    Caption = 12\n  end\n", "EReadError",
         "fX.Button1.Caption: string expected"},
        {"unknown enumeration value", "  object Button1: TButton\n    Align = alMiddle\n  end\n",
         "EReadError", "fX.Button1.Align: unknown value alMiddle"},
        {"field of another class", "  object Button1: TLabel\n  end\n", "EReadError",
         "Button1: field type does not fit TLabel"},
        {"active page that is not there",
         "  object Pages: TPageControl\n    ActivePage = Third\n    object First: TTabSheet\n    end\n  end\n",
         "EReadError", "fX.Pages.ActivePage: unknown page Third"},
        // A picture's loader knows only its bytes; the reader names the
        // property, once.
        {"glyph whose stored size runs past its data",
         "  object Exit: TSpeedButton\n    Glyph.Data = {05000000 424D}\n  end\n", "EInvalidGraphic",
         "fX.Exit.Glyph.Data: Bitmap image is not valid: stored data is truncated"},
        {"picture of a bitmap without its stored size",
         "  object Image1: TImage\n    Picture.Data = {07 54426974 6D6170 0200}\n  end\n", "EInvalidGraphic",
         "fX.Image1.Picture.Data: Bitmap image is not valid: stored size missing"},
        {"picture of an unknown format",
         "  object Image1: TImage\n    Picture.Data = {04 54474946}\n  end\n", "EInvalidGraphic",
         "fX.Image1.Picture.Data: Unknown picture format TGIF"},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("object fX: TfX\n") + c.body + "end\n";
        try {
            Read(text);
            // Unlike FAIL, this does not return from the test, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": read without failure";
        } catch (const Exception& e) {
            // The handler catches the base class, so the class name is what tells EClassNotFound
            // and EInvalidGraphic from EReadError.
            EXPECT_STREQ(e.ClassName(), c.className) << c.what;
            EXPECT_EQ(e.Message, c.message) << c.what;
        }
    }
}

TEST_F(Reader, RootOfAnotherClassIsRefused) {
    try {
        Read("object fX: TfOther\nend\n");
        FAIL() << "read without failure";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message, "fX: definition is of class TfOther, not TfX");
    }
}

// The misspelt Widht stops the read after Ready is complete and after Button1 has already taken
// its Left. Never comes later and is not reached, so one component remains.
TEST_F(Reader, HalfBuiltComponentIsFreedAndTheRestStands) {
    EXPECT_THROW(Read(R"(object fX: TfX
  object Ready: TLabel
  end
  object Button1: TButton
    Left = 3
    Widht = 10
  end
  object Never: TLabel
  end
end)"),
                 EReadError);
    TfX& f = *form;
    EXPECT_EQ(f.ComponentCount(), 1);
    EXPECT_NE(f.FindComponent("Ready"), nullptr);
    EXPECT_EQ(f.FindComponent("Button1"), nullptr);
    EXPECT_EQ(f.FindComponent("Never"), nullptr);
    // Owner and parent keep separate lists, so the component count alone would not show a stale
    // entry among the controls.
    EXPECT_EQ(f.ControlCount(), 1) << "the freed button is still on its parent";
}

TEST_F(Reader, FailedFormLeavesItsOwnerAsItWas) {
    // A definition stored as the program's are: binary, in a resource.
    static const std::vector<uint8_t> broken = WriteFormBinary(
        Parse("object fBroken: TfBroken\n  object Button1: TButton\n    Widht = 1\n  end\nend\n"));
    // The registry keeps the pointer rather than a copy of the bytes and outlives this test, which
    // is why `broken` is static.
    RegisterResource({"TFBROKEN", "RCDATA", 0x0416, broken.data(), broken.size()});
    // A sibling gives the owner a count of 1 beforehand. The same count after the failure means
    // the form is gone and the sibling is not.
    new TComponent(&owner);
    EXPECT_THROW(TForm::Create<TfBroken>(&owner), EReadError);
    EXPECT_EQ(owner.ComponentCount(), 1);
}

TEST_F(Reader, MissingDefinitionIsResourceNotFound) {
    try {
        TForm::Create<TfX>(&owner);
        FAIL() << "built without a definition";
    } catch (const EResNotFound& e) {
        EXPECT_EQ(e.Message, "Resource TfX not found");
    }
    EXPECT_EQ(owner.ComponentCount(), 0);
    TComponent root(nullptr);
    EXPECT_THROW(ReadComponentResource(&root, "TfX"), EResNotFound);
}

}  // namespace
