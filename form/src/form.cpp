// The form model: controls, their properties and the toolkit behaviours of form.hpp.
#include "tq/form.hpp"

#include <algorithm>
#include <stdexcept>

namespace tq::ui {

namespace {

// The failure that RequireNot throws whenever a control's type lacks the property or method being
// called.
Failure NoSuchProperty() {
  return {failure_number::kNoSuchProperty, kRuntimeSource,
          "Object doesn't support this property or method"};
}

// Frames have a caption but no help id; lines and tab strips have neither.
bool HasCaption(ControlType t) {
  return t == ControlType::Label || t == ControlType::CommandButton || t == ControlType::CheckBox ||
         t == ControlType::Frame;
}

bool HasHelpId(ControlType t) {
  return t == ControlType::Label || t == ControlType::CommandButton || t == ControlType::CheckBox;
}

}  // namespace

std::string_view TypeName(ControlType type) {
  switch (type) {
    case ControlType::Label: return "LABEL";
    case ControlType::CommandButton: return "COMMANDBUTTON";
    case ControlType::CheckBox: return "CHECKBOX";
    case ControlType::Frame: return "FRAME";
    case ControlType::Line: return "LINE";
    case ControlType::TabStrip: return "TABSTRIP";
  }
  // Reached only for a value outside the six enumerators, which yields an empty name.
  return "";
}

// --- Control ---------------------------------------------------------------------------------

Control::Control(Form& form, ControlSpec spec, std::size_t position, const Control* container)
    : form_(form), spec_(std::move(spec)), position_(position), container_(container) {}

// Each typed accessor calls this first, so a wrong type throws before any state changes or any
// observer hears of it.
void Control::RequireNot(bool lacking) const {
  if (lacking) throw NoSuchProperty();
}

void Control::Changed() { form_.NotifyControl(*this); }

// The index exists only when the layout gave one; a non-array control throws InvalidArgument
// instead of returning a default.
std::int16_t Control::Index() const {
  if (!spec_.index) throw InvalidArgument("Object not an array");
  return *spec_.index;
}

const std::string& Control::Caption() const {
  RequireNot(!HasCaption(spec_.type));
  return spec_.caption;
}

// Observers are told even when the new caption equals the old one.
void Control::SetCaption(std::string caption) {
  RequireNot(!HasCaption(spec_.type));
  spec_.caption = std::move(caption);
  Changed();
}

const std::string& Control::ToolTipText() const {
  RequireNot(spec_.type == ControlType::Line);
  return toolTip_;
}

void Control::SetToolTipText(std::string text) {
  RequireNot(spec_.type == ControlType::Line);
  toolTip_ = std::move(text);
  Changed();
}

std::int32_t Control::WhatsThisHelpID() const {
  RequireNot(!HasHelpId(spec_.type));
  return spec_.helpId;
}

bool Control::Enabled() const {
  RequireNot(spec_.type == ControlType::Line);
  return spec_.enabled;
}

// An unchanged value returns early with no notice. A tab strip's enabled state is announced as
// TabsChanged rather than ControlChanged.
void Control::SetEnabled(bool enabled) {
  RequireNot(spec_.type == ControlType::Line);
  if (spec_.enabled == enabled) return;
  spec_.enabled = enabled;
  if (spec_.type == ControlType::TabStrip) {
    form_.NotifyTabs(*this);
  } else {
    Changed();
  }
}

// Walks up the container chain, so a box that is enabled inside a disabled frame reports false;
// lines are skipped because they have no enabled state.
bool Control::EnabledForUser() const {
  for (const Control* c = this; c != nullptr; c = c->container_) {
    if (c->spec_.type != ControlType::Line && !c->spec_.enabled) return false;
  }
  return true;
}

std::uint32_t Control::BackColor() const {
  RequireNot(spec_.type == ControlType::Line || spec_.type == ControlType::TabStrip);
  return backColor_;
}

// Any colour value is stored unchecked, and observers are told on every call.
void Control::SetBackColor(std::uint32_t color) {
  RequireNot(spec_.type == ControlType::Line || spec_.type == ControlType::TabStrip);
  backColor_ = color;
  Changed();
}

std::int16_t Control::Value() const {
  RequireNot(spec_.type != ControlType::CheckBox);
  return value_;
}

// Observers repaint before the click handler runs, so a handler that reads Value sees the new
// state. Writing 1 over 0 raises one click; writing 1 again does nothing. No range check, so any
// int16 value is stored.
void Control::SetValue(std::int16_t value) {
  RequireNot(spec_.type != ControlType::CheckBox);
  if (value_ == value) return;
  value_ = value;
  Changed();
  form_.RaiseClick(*this);
}

// A selection of 0 makes SelectedTab throw kObjectNotSet until the next TabsAdd.
void Control::TabsClear() {
  RequireNot(spec_.type != ControlType::TabStrip);
  tabs_.clear();
  selectedTab_ = 0;
  form_.NotifyTabs(*this);
}

std::int16_t Control::TabsAdd(std::string caption) {
  RequireNot(spec_.type != ControlType::TabStrip);
  // The cap keeps every 1-based position within int16_t; the add beyond 32767 throws Overflow
  // before the list changes.
  if (tabs_.size() >= 32767) throw Overflow();
  tabs_.push_back(std::move(caption));
  // Only an empty strip's first tab becomes selected; later adds leave the selection as it is.
  if (selectedTab_ == 0) selectedTab_ = 1;
  form_.NotifyTabs(*this);
  return static_cast<std::int16_t>(tabs_.size());
}

std::int16_t Control::TabsCount() const {
  RequireNot(spec_.type != ControlType::TabStrip);
  return static_cast<std::int16_t>(tabs_.size());
}

const std::string& Control::TabCaption(std::int16_t position) const {
  RequireNot(spec_.type != ControlType::TabStrip);
  // With three tabs, positions 1 to 3 are valid; 0 and 4 throw.
  if (position < 1 || position > TabsCount()) throw SubscriptOutOfRange();
  return tabs_[static_cast<std::size_t>(position - 1)];
}

std::int16_t Control::SelectedTab() const {
  RequireNot(spec_.type != ControlType::TabStrip);
  if (selectedTab_ == 0) {
    throw Failure{failure_number::kObjectNotSet, kRuntimeSource,
                  "Object variable or With block variable not set"};
  }
  return selectedTab_;
}

// Observers repaint the strip before the click handler runs, and the click is raised even when
// `position` was already selected.
void Control::SelectTab(std::int16_t position) {
  RequireNot(spec_.type != ControlType::TabStrip);
  if (position < 1 || position > TabsCount()) throw SubscriptOutOfRange();
  selectedTab_ = position;
  form_.NotifyTabs(*this);
  form_.RaiseClick(*this);
}

// --- Form ------------------------------------------------------------------------------------

Form::Form(std::string name, std::string caption, int clientWidth, int clientHeight)
    : name_(std::move(name)),
      caption_(std::move(caption)),
      clientWidth_(clientWidth),
      clientHeight_(clientHeight) {}

// Validation runs before anything is stored, so a rejected spec leaves the form unchanged.
Control& Form::Add(ControlSpec spec, const Control* container) {
  if (container != nullptr &&
      (container->Type() != ControlType::Frame || &container->form_ != this)) {
    throw std::logic_error("container of " + spec.name + " is no frame of this form");
  }
  const bool array = spec.index.has_value();
  // An array member clashes with a single of the same name or with the same name and index; a
  // single clashes with any control of that name. Line1(0) and Line1(1) may coexist, but a later
  // plain Line1 throws.
  if (array ? (singles_.count(spec.name) != 0 || arrayMembers_.count({spec.name, *spec.index}) != 0)
            : nameCounts_.count(spec.name) != 0) {
    throw std::logic_error("control " + spec.name + " exists already");
  }
  // The Control constructor is private, so the object is built here. Its position is the current
  // size, which matches its slot in controls_. The heap allocation keeps its address fixed as the
  // vector grows, which keeps the map pointers valid.
  auto control =
      std::unique_ptr<Control>(new Control(*this, std::move(spec), controls_.size(), container));
  Control& c = *control;
  controls_.push_back(std::move(control));
  if (array) {
    arrayMembers_[{c.Name(), *c.spec_.index}] = &c;
  } else {
    singles_[c.Name()] = &c;
  }
  // Counts array members and singles alike; CountNamed and the single-name clash check both read
  // it.
  ++nameCounts_[c.Name()];
  return c;
}

Control& Form::At(std::size_t position) const {
  if (position >= controls_.size()) throw SubscriptOutOfRange();
  return *controls_[position];
}

// Looks only among singles, so asking for an array's name without an index throws
// SubscriptOutOfRange.
Control& Form::Item(const std::string& name) const {
  auto it = singles_.find(name);
  if (it == singles_.end()) throw SubscriptOutOfRange();
  return *it->second;
}

Control& Form::Item(const std::string& name, std::int16_t index) const {
  auto it = arrayMembers_.find({name, index});
  if (it == arrayMembers_.end()) throw SubscriptOutOfRange();
  return *it->second;
}

bool Form::Has(const std::string& name, std::int16_t index) const {
  return arrayMembers_.count({name, index}) != 0;
}

std::size_t Form::CountNamed(const std::string& name) const {
  auto it = nameCounts_.find(name);
  return it == nameCounts_.end() ? 0 : it->second;
}

void Form::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  NotifyForm();
}

void Form::SetMousePointer(MousePointer pointer) {
  pointer_ = pointer;
  NotifyForm();
}

// Duplicates are not checked; an observer registered twice hears every notice twice.
void Form::AddObserver(FormObserver& observer) { observers_.push_back(&observer); }

// Removes every registration of this observer.
void Form::RemoveObserver(FormObserver& observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), &observer), observers_.end());
}

// The flag is set before the handler runs, so Load code already sees Loaded() as true.
void Form::Load() {
  loaded_ = true;
  if (events_ != nullptr) events_->Load();
}

void Form::Activate() {
  if (closed_) return;
  if (events_ != nullptr) events_->Activate();
}

void Form::Resize() {
  if (closed_) return;
  if (events_ != nullptr) events_->Resize();
}

// A second close of a closed form returns true without raising QueryUnload again. Observers are
// notified from a copy of the list, so one that removes itself in Closed does not disturb the
// loop.
bool Form::UserClose(int unloadMode) {
  if (closed_) return true;
  bool cancel = false;
  if (events_ != nullptr) events_->QueryUnload(cancel, unloadMode);
  if (cancel) return false;
  closed_ = true;
  for (FormObserver* o : std::vector<FormObserver*>(observers_)) o->Closed(*this);
  return true;
}

// Input is dropped when the form is closed or the control or any enclosing frame is disabled.
void Form::UserClick(Control& control, MouseButton button, int shift, float x, float y) {
  if (closed_ || !control.EnabledForUser()) return;
  if (control.Type() == ControlType::CheckBox) {
    // The toolkit toggles a check box with the left button before the mouse-up arrives.
    if (button == MouseButton::Left) control.SetValue(control.value_ == 1 ? 0 : 1);
    if (events_ != nullptr) events_->MouseUp(control, button, shift, x, y);
    return;
  }
  // Lines never get clicks, and a tab strip's click comes only from SelectTab.
  if (button == MouseButton::Left && control.Type() != ControlType::Line &&
      control.Type() != ControlType::TabStrip) {
    RaiseClick(control);
  }
}

// An out-of-range position passes SelectTab's subscript failure to the caller.
void Form::UserSelectTab(Control& tabStrip, std::int16_t position) {
  if (closed_ || !tabStrip.EnabledForUser()) return;
  tabStrip.SelectTab(position);
}

// With no handler set, clicks are silently dropped.
void Form::RaiseClick(Control& control) {
  if (events_ != nullptr) events_->Click(control);
}

// Observers hear each notice in the order they were registered.
void Form::NotifyControl(const Control& control) {
  for (FormObserver* o : observers_) o->ControlChanged(control);
}

void Form::NotifyTabs(const Control& control) {
  for (FormObserver* o : observers_) o->TabsChanged(control);
}

void Form::NotifyForm() {
  for (FormObserver* o : observers_) o->FormChanged(*this);
}

}  // namespace tq::ui
