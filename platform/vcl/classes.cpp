#include "classes.h"

#include <algorithm>

#include "resources.h"

namespace vcl {

namespace {

[[noreturn]] void Fail(const TReadContext& c, const std::string& what) {
    throw EReadError(c.path + ": " + what);
}

std::map<std::string, TComponentFactory>& ClassRegistry() {
    static std::map<std::string, TComponentFactory> registry;
    return registry;
}

}  // namespace

// ---------------------------------------------------------------- property table

const TPropSetter* TPropertyTable::FindSetter(const std::string& name) const {
    for (auto* t = this; t; t = t->parent_) {
        auto it = t->setters_.find(name);
        if (it != t->setters_.end()) return &it->second;
    }
    return nullptr;
}

const TSubObject* TPropertyTable::FindObject(const std::string& name) const {
    for (auto* t = this; t; t = t->parent_) {
        auto it = t->objects_.find(name);
        if (it != t->objects_.end()) return &it->second;
    }
    return nullptr;
}

int64_t TPropertyTable::IntValue(const TPropValue& v, const TReadContext& c) {
    if (!v.IsInteger()) Fail(c, "integer expected");
    return v.integer;
}

bool TPropertyTable::BoolValue(const TPropValue& v, const TReadContext& c) {
    if (!v.IsBoolean()) Fail(c, "True or False expected");
    return v.type == TValueType::vaTrue;
}

std::string TPropertyTable::StringValue(const TPropValue& v, const TReadContext& c) {
    if (!v.IsString()) Fail(c, "string expected");
    return v.text;
}

int TPropertyTable::EnumValue(const TPropValue& v, const std::vector<std::string>& names,
                              const TReadContext& c) {
    if (v.type != TValueType::vaIdent) Fail(c, "identifier expected");
    auto it = std::find(names.begin(), names.end(), v.text);
    if (it == names.end()) Fail(c, "unknown value " + v.text);
    return static_cast<int>(it - names.begin());
}

unsigned TPropertyTable::SetValue(const TPropValue& v, const std::vector<std::string>& names,
                                  const TReadContext& c) {
    if (v.type != TValueType::vaSet) Fail(c, "set expected");
    unsigned bits = 0;
    for (auto& element : v.set) {
        auto it = std::find(names.begin(), names.end(), element);
        if (it == names.end()) Fail(c, "unknown set element " + element);
        bits |= 1u << (it - names.begin());
    }
    return bits;
}

const std::vector<uint8_t>& TPropertyTable::BinaryValue(const TPropValue& v,
                                                        const TReadContext& c) {
    if (v.type != TValueType::vaBinary) Fail(c, "binary data expected");
    return v.binary;
}

TNotifyEvent TPropertyTable::MethodValue(const TPropValue& v, const TReadContext& c) {
    if (v.type == TValueType::vaNil) return {};
    if (v.type != TValueType::vaIdent) Fail(c, "method name expected");
    // A handler named in a definition must exist in the root's method
    // table; binding nothing in silence would leave a dead button.
    TNotifyEvent method = c.root->MethodAddress(v.text);
    if (!method) Fail(c, "unknown method " + v.text);
    return method;
}

// ---------------------------------------------------------------- persistent

const TPropertyTable& TPersistent::ClassProperties() {
    static const TPropertyTable table;
    return table;
}

void TPersistent::SetPropertyValue(const std::string& path, const TPropValue& value,
                                   TReadContext& c) {
    // A property stored under a dotted name of its own ("Glyph.Data") is
    // found as it stands; any other dotted name walks into sub-objects.
    if (const TPropSetter* whole = Properties().FindSetter(path)) {
        (*whole)(*this, value, c);
        return;
    }
    TPersistent* target = this;
    std::string rest = path;
    for (size_t dot; (dot = rest.find('.')) != std::string::npos;) {
        const TSubObject* sub = target->Properties().FindObject(rest.substr(0, dot));
        if (!sub) Fail(c, "unknown property");
        target = (*sub)(*target);
        rest = rest.substr(dot + 1);
    }
    const TPropSetter* setter = target->Properties().FindSetter(rest);
    if (!setter) Fail(c, "unknown property");
    (*setter)(*target, value, c);
}

// ---------------------------------------------------------------- component

TComponent::TComponent(TComponent* owner) {
    if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
    ComponentState |= csDestroying;
    // Free from the end so each destructor's RemoveComponent is cheap.
    while (!components_.empty()) {
        TComponent* last = components_.back();
        delete last;  // its destructor removes it from components_
    }
    if (owner_) owner_->RemoveComponent(this);
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw EInvalidOperation("List index out of bounds (" + std::to_string(index) + ")");
    return components_[index];
}

int TComponent::ComponentIndex() const {
    if (!owner_) return -1;
    auto& list = owner_->components_;
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    if (name.empty()) return nullptr;
    for (auto* c : components_)
        if (c->name_ == name) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* c) {
    if (c->owner_) c->owner_->RemoveComponent(c);
    components_.push_back(c);
    c->owner_ = this;
}

void TComponent::RemoveComponent(TComponent* c) {
    auto it = std::find(components_.begin(), components_.end(), c);
    if (it == components_.end()) return;
    components_.erase(it);
    c->owner_ = nullptr;
}

void TComponent::SetName(const std::string& name) {
    if (!name.empty() && owner_) {
        TComponent* other = owner_->FindComponent(name);
        if (other && other != this)
            throw EInvalidOperation("A component named " + name + " already exists");
    }
    name_ = name;
}

TNotifyEvent TComponent::MethodAddress(const std::string&) { return {}; }

bool TComponent::SetFieldAddress(const std::string&, TComponent*) { return false; }

const TPropertyTable& TComponent::ClassProperties() {
    static const TPropertyTable table = [] {
        TPropertyTable t(&TPersistent::ClassProperties());
        t.Int<TComponent>("Tag", [](TComponent& c, int v) { c.Tag = v; });
        return t;
    }();
    return table;
}

// ---------------------------------------------------------------- class registry

void RegisterClass(const std::string& className, TComponentFactory factory) {
    ClassRegistry()[className] = std::move(factory);
}

const TComponentFactory* FindClass(const std::string& className) {
    auto& registry = ClassRegistry();
    auto it = registry.find(className);
    return it == registry.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------- reader

namespace {

class TTreeLoader {
public:
    explicit TTreeLoader(TComponent* root) : root_(root) {}

    void LoadRoot(const TFormObject& tree) {
        if (tree.className != root_->ClassName())
            throw EReadError(tree.name + ": definition is of class " + tree.className +
                             ", not " + root_->ClassName());
        loading_.push_back(root_);
        root_->ComponentState |= csLoading | csReading;
        root_->SetName(tree.name);
        ApplyProperties(root_, tree, tree.name);
        for (auto& child : tree.children) LoadChild(child, root_, tree.name);
        for (auto& fixup : fixups_) fixup();
        // Loaded runs once the whole tree stands, children first as the
        // class library does (in creation order), the root last.
        for (size_t i = 1; i < loading_.size(); ++i) loading_[i]->Loaded();
        root_->Loaded();
    }

private:
    void LoadChild(const TFormObject& obj, TComponent* parent, const std::string& parentPath) {
        const std::string path = parentPath + "." + obj.name;
        const TComponentFactory* factory = FindClass(obj.className);
        if (!factory) throw EClassNotFound(path + ": unknown class " + obj.className);
        TComponent* c = (*factory)(root_);
        try {
            c->ComponentState |= csLoading | csReading;
            c->SetName(obj.name);
            root_->SetFieldAddress(obj.name, c);
            SetParent(c, parent);
            ApplyProperties(c, obj, path);
        } catch (...) {
            delete c;  // a half-built component is not left behind
            throw;
        }
        loading_.push_back(c);
        for (auto& child : obj.children) LoadChild(child, c, path);
    }

    void SetParent(TComponent* c, TComponent* parent);

    void ApplyProperties(TComponent* c, const TFormObject& obj, const std::string& path) {
        for (auto& [name, value] : obj.properties) {
            TReadContext ctx{root_, path + "." + name, &fixups_};
            try {
                c->SetPropertyValue(name, value, ctx);
            } catch (Exception& e) {
                NameProperty(e, ctx.path);
                throw;  // the same exception, of the same class
            }
        }
    }

    // Whatever fails while a property is set is told with the property's
    // place in the tree. The value conversions write the path into their own
    // messages; for anything below them, such as a picture's loader, which
    // knows only its bytes, it is added here.
    static void NameProperty(Exception& e, const std::string& path) {
        if (e.Message.rfind(path + ": ", 0) != 0) e.Message = path + ": " + e.Message;
    }

    TComponent* root_;
    std::vector<TComponent*> loading_;
    std::vector<std::function<void()>> fixups_;
};

}  // namespace

// Placing a child on its parent control is the controls unit's business; it
// installs this hook when it initialises so the reader stays free of it.
std::function<void(TComponent* child, TComponent* parent)>& ReaderSetParentHook() {
    static std::function<void(TComponent*, TComponent*)> hook;
    return hook;
}

void TTreeLoader::SetParent(TComponent* c, TComponent* parent) {
    if (auto& hook = ReaderSetParentHook()) hook(c, parent);
}

void ReadComponentTree(TComponent* root, const TFormObject& tree) {
    TTreeLoader(root).LoadRoot(tree);
}

void ReadComponentResource(TComponent* root, const std::string& className) {
    // Stored under the class name in capitals; the lookup ignores the case
    // of ASCII letters.
    const TResource* res = FindResource(className, rt::RCDATA);
    if (!res) throw EResNotFound("Resource " + className + " not found");
    ReadComponentTree(root, ReadFormBinary(res->data, res->size));
}

}  // namespace vcl
