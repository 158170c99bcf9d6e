// Objects, persistent objects with published properties, and components with
// owners. Published properties are registered once per class in a table, so
// the form reader sets any of them by name without code per form.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "streaming.h"
#include "sysutils.h"

namespace vcl {

class TObject {
public:
    virtual ~TObject() = default;
    virtual const char* ClassName() const { return "TObject"; }
};

#define VCL_CLASSNAME(Name) \
    const char* ClassName() const override { return #Name; }

class TNotifyEvent {
public:
    TNotifyEvent() = default;
    template <class F>
    TNotifyEvent(F f) : fn_(std::move(f)) {}
    explicit operator bool() const { return static_cast<bool>(fn_); }
    void operator()(TObject* sender) const { fn_(sender); }
private:
    std::function<void(TObject*)> fn_;
};

class TComponent;
class TPersistent;

// What the reader knows while it sets one property.
struct TReadContext {
    TComponent* root;         // the form being read: methods and fixups
    std::string path;         // "fMain.SpeedButton3.Width", for messages
    // Component references (ActivePage = TabSheet1) are resolved after the
    // whole tree is read; setters queue them here.
    std::vector<std::function<void()>>* fixups;
};

using TPropSetter = std::function<void(TPersistent&, const TPropValue&, TReadContext&)>;
using TSubObject = std::function<TPersistent*(TPersistent&)>;

// The published properties of one class; lookups fall back to the parent's.
class TPropertyTable {
public:
    explicit TPropertyTable(const TPropertyTable* parent = nullptr) : parent_(parent) {}

    // A property that the reader sets directly.
    void Add(const std::string& name, TPropSetter setter) { setters_[name] = std::move(setter); }
    // A property that is an object of its own ("Font" in "Font.Height").
    void AddObject(const std::string& name, TSubObject get) { objects_[name] = std::move(get); }

    template <class T, class F>
    void Int(const std::string& name, F f) {
        Add(name, [f](TPersistent& p, const TPropValue& v, TReadContext& c) {
            f(static_cast<T&>(p), static_cast<int>(IntValue(v, c)));
        });
    }
    template <class T, class F>
    void Bool(const std::string& name, F f) {
        Add(name, [f](TPersistent& p, const TPropValue& v, TReadContext& c) {
            f(static_cast<T&>(p), BoolValue(v, c));
        });
    }
    template <class T, class F>
    void String(const std::string& name, F f) {
        Add(name, [f](TPersistent& p, const TPropValue& v, TReadContext& c) {
            f(static_cast<T&>(p), StringValue(v, c));
        });
    }
    // An enumeration stored as an identifier, with its names in value order.
    template <class T, class E, class F>
    void Enum(const std::string& name, std::vector<std::string> names, F f) {
        Add(name, [f, names](TPersistent& p, const TPropValue& v, TReadContext& c) {
            f(static_cast<T&>(p), static_cast<E>(EnumValue(v, names, c)));
        });
    }
    // A set stored as [a, b]; the bits follow `names`.
    template <class T, class F>
    void Set(const std::string& name, std::vector<std::string> names, F f) {
        Add(name, [f, names](TPersistent& p, const TPropValue& v, TReadContext& c) {
            f(static_cast<T&>(p), SetValue(v, names, c));
        });
    }
    template <class T, class F>
    void Binary(const std::string& name, F f) {
        Add(name, [f](TPersistent& p, const TPropValue& v, TReadContext& c) {
            f(static_cast<T&>(p), BinaryValue(v, c), c);
        });
    }
    template <class T, class F>
    void Object(const std::string& name, F f) {
        AddObject(name, [f](TPersistent& p) -> TPersistent* { return f(static_cast<T&>(p)); });
    }
    // An event: an identifier looked up in the root's published methods.
    template <class T, class F>
    void Event(const std::string& name, F f);

    const TPropSetter* FindSetter(const std::string& name) const;
    const TSubObject* FindObject(const std::string& name) const;

    // Value conversions; each throws EReadError naming c.path on a mismatch.
    static int64_t IntValue(const TPropValue& v, const TReadContext& c);
    static bool BoolValue(const TPropValue& v, const TReadContext& c);
    static std::string StringValue(const TPropValue& v, const TReadContext& c);
    static int EnumValue(const TPropValue& v, const std::vector<std::string>& names,
                         const TReadContext& c);
    static unsigned SetValue(const TPropValue& v, const std::vector<std::string>& names,
                             const TReadContext& c);
    static const std::vector<uint8_t>& BinaryValue(const TPropValue& v, const TReadContext& c);
    static TNotifyEvent MethodValue(const TPropValue& v, const TReadContext& c);

private:
    const TPropertyTable* parent_;
    std::map<std::string, TPropSetter> setters_;
    std::map<std::string, TSubObject> objects_;
};

class TPersistent : public TObject {
public:
    VCL_CLASSNAME(TPersistent)
    virtual const TPropertyTable& Properties() const { return ClassProperties(); }
    static const TPropertyTable& ClassProperties();
    // Sets the published property at `path` ("Font.Height") from `value`.
    // Throws EReadError "<c.path>: unknown property" when there is none.
    void SetPropertyValue(const std::string& path, const TPropValue& value, TReadContext& c);
};

enum TComponentStateFlag : unsigned {
    csLoading = 1, csReading = 2, csDestroying = 4, csDesigning = 8
};

// A component belongs to its owner, which keeps it in a list and destroys it
// when it goes; destroying a component takes it out of that list.
class TComponent : public TPersistent {
public:
    VCL_CLASSNAME(TComponent)
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const TPropertyTable& Properties() const override { return ClassProperties(); }
    static const TPropertyTable& ClassProperties();

    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const;
    int ComponentIndex() const;
    TComponent* FindComponent(const std::string& name) const;
    void InsertComponent(TComponent* c);
    void RemoveComponent(TComponent* c);

    const std::string& Name() const { return name_; }
    virtual void SetName(const std::string& name);
    int Tag = 0;
    unsigned ComponentState = 0;

    // Runs after the whole tree of a definition has been read.
    virtual void Loaded() { ComponentState &= ~(csLoading | csReading); }

    // Published methods of a root (the form's method table); empty when
    // there is no method of that name.
    virtual TNotifyEvent MethodAddress(const std::string& name);
    // Sets the published field `name` of a root to `c`; false when the root
    // has no such field. Throws EReadError when the field's type does not fit.
    virtual bool SetFieldAddress(const std::string& name, TComponent* c);

private:
    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    std::string name_;
};

template <class T, class F>
void TPropertyTable::Event(const std::string& name, F f) {
    Add(name, [f](TPersistent& p, const TPropValue& v, TReadContext& c) {
        f(static_cast<T&>(p), MethodValue(v, c));
    });
}

// Published methods and fields of a form class, declared once per class:
//   static const TMethodTable<TfMain> methods{{"bSairClick", &TfMain::bSairClick}};
template <class T>
struct TMethodTable {
    std::vector<std::pair<std::string, void (T::*)(TObject*)>> entries;
    TNotifyEvent Find(T* self, const std::string& name) const {
        for (auto& [n, m] : entries)
            if (n == name) return [self, m = m](TObject* s) { (self->*m)(s); };
        return {};
    }
};

template <class T>
struct TFieldTable {
    using Assign = std::function<bool(T&, TComponent*)>;
    std::vector<std::pair<std::string, Assign>> entries;
    template <class C>
    void Add(const std::string& name, C* T::*field) {
        entries.emplace_back(name, [field](T& self, TComponent* c) {
            auto* typed = dynamic_cast<C*>(c);
            if (!typed) return false;
            self.*field = typed;
            return true;
        });
    }
    // True when found; throws when the component's class does not fit.
    bool Set(T& self, const std::string& name, TComponent* c) const {
        for (auto& [n, a] : entries)
            if (n == name) {
                if (!a(self, c))
                    throw EReadError(name + ": field type does not fit " + c->ClassName());
                return true;
            }
        return false;
    }
};

// Class registry used by the reader to create components by class name.
using TComponentFactory = std::function<TComponent*(TComponent* owner)>;
void RegisterClass(const std::string& className, TComponentFactory factory);
const TComponentFactory* FindClass(const std::string& className);

template <class T>
void RegisterClass(const std::string& className) {
    RegisterClass(className, [](TComponent* owner) -> TComponent* { return new T(owner); });
}

// Builds `root` and its components from the form definition resource named
// after `className` in capitals (TfMain -> TFMAIN). Throws EResNotFound
// "Resource <className> not found" when there is none.
void ReadComponentResource(TComponent* root, const std::string& className);

// Installed by the controls unit: puts a child read from a definition on the
// control it was nested in.
std::function<void(TComponent* child, TComponent* parent)>& ReaderSetParentHook();
// The same from a parsed definition (tests).
void ReadComponentTree(TComponent* root, const TFormObject& tree);

}  // namespace vcl
