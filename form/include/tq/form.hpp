// The toolkit-neutral form model: one window, its controls and their properties, the events
// they raise and the toolkit behaviours the program logic relies on.
//
// The seam between the model and a toolkit backend (the Qt window, or the headless one):
//
//  * The model owns every piece of state: the controls with all their properties, the tabs
//    of a tab strip and the selected tab, the window's caption and mouse pointer. Program
//    logic reads and writes the model only. A backend never keeps its own copy of a value the
//    program can read; it paints from the model.
//  * Every change a user could see is announced to the registered FormObservers right after
//    the model has changed (ControlChanged, TabsChanged, FormChanged, Closed). A backend
//    repaints the named control from the model. Observers must not write the model.
//  * User input enters only through the User* calls and Activate/Resize of Form. They apply
//    the toolkit's own behaviour (a check box toggles and raises its click before the
//    mouse-up arrives; disabled controls and a closed form ignore input) and then raise the
//    events on the one FormEvents handler. A backend therefore does not toggle a check box
//    itself: it reports the click and lets the model decide.
//  * Program-side writes have the toolkit's side effects too: setting a check box's value to
//    a different value raises its click event at once; writing the selected tab raises the
//    tab strip's click event.
//  * Modal message boxes and "let pending window events run" are Dialogs (dialogs.hpp); the
//    backend implements them next to its observer.
//  * An event handler may throw tq::ProgramEnd (the program ends) and, from a handler without
//    failure guard, tq::Failure. The User* calls let both pass unchanged; a backend catches
//    them where it forwards the input and ends its event loop with the exit status.
//
// Units: positions and sizes are twips (15 twips are one pixel at 96 dpi); a control inside
// a frame is positioned relative to the frame's top-left corner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tq/failure.hpp"

namespace tq::ui {

enum class ControlType { Label, CommandButton, CheckBox, Frame, Line, TabStrip };

// The toolkit's type name in upper case: "LABEL", "COMMANDBUTTON", "CHECKBOX", "FRAME",
// "LINE", "TABSTRIP".
std::string_view TypeName(ControlType type);

enum class Alignment { Left, Right, Center };
enum class MousePointer { Default, Hourglass };
enum class MouseButton { Left = 1, Right = 2, Middle = 4 };

// The system colour of button faces, as a colour value with the system-colour bit set.
inline constexpr std::uint32_t kButtonFaceColor = 0x8000000F;

struct Font {
  std::string name;
  double size = 0;  // points
  int weight = 400;
  int charset = 0;
  friend bool operator==(const Font&, const Font&) = default;
};

// Left, top, width, height in twips. For a line: the start point is (left, top) and the end
// point (left + width, top + height).
struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The size of a graphical button's picture, in pixels.
struct PictureSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// What a layout states about one control when it creates it.
struct ControlSpec {
  std::string name;
  std::optional<std::int16_t> index;  // set for members of a control array
  ControlType type = ControlType::Label;
  Rect rect;
  std::string caption;
  std::string tag;
  std::int32_t helpId = 0;
  std::optional<Font> font;  // nullopt: the window's default font
  Alignment alignment = Alignment::Left;
  bool enabled = true;
  std::optional<std::uint32_t> lineColor;  // lines only: 0x00BBGGRR
  std::optional<PictureSize> picture;      // graphical buttons only
  int tabIndex = -1;                       // keyboard order; -1 when not a tab stop
};

class Form;

// One control of the form. Owned by its Form; references stay valid as long as the form.
class Control {
 public:
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const std::string& Name() const { return spec_.name; }
  // True for a member of a control array.
  bool IsArrayMember() const { return spec_.index.has_value(); }
  // The array index; an invalid-argument failure for a control that is no array member.
  std::int16_t Index() const;
  const std::string& Tag() const { return spec_.tag; }
  ControlType Type() const { return spec_.type; }
  std::string_view TypeName() const { return ui::TypeName(spec_.type); }
  // Position in the form's control collection (0-based, the layout's order).
  std::size_t Position() const { return position_; }
  // The frame this control stands in, or nullptr for a top-level control.
  const Control* Container() const { return container_; }

  const Rect& Geometry() const { return spec_.rect; }
  const std::optional<Font>& FontSpec() const { return spec_.font; }
  Alignment TextAlignment() const { return spec_.alignment; }
  std::optional<std::uint32_t> LineColor() const { return spec_.lineColor; }
  std::optional<PictureSize> Picture() const { return spec_.picture; }
  int TabIndex() const { return spec_.tabIndex; }

  // Labels, frames, buttons and check boxes; other types fail with kNoSuchProperty.
  const std::string& Caption() const;
  void SetCaption(std::string caption);
  // All types but lines; lines fail with kNoSuchProperty.
  const std::string& ToolTipText() const;
  void SetToolTipText(std::string text);
  // Labels, buttons and check boxes; other types fail with kNoSuchProperty.
  std::int32_t WhatsThisHelpID() const;

  // All types but lines (which fail with kNoSuchProperty).
  bool Enabled() const;
  void SetEnabled(bool enabled);
  // True when the control and every frame it stands in are enabled: what a user can use.
  bool EnabledForUser() const;
  // Buttons, labels, check boxes and frames: a colour value (0x00BBGGRR) or a system colour
  // (high bit set). Lines and tab strips fail with kNoSuchProperty.
  std::uint32_t BackColor() const;
  void SetBackColor(std::uint32_t color);

  // Check boxes only: 0 cleared, 1 ticked. Setting a value that differs from the current one
  // raises the box's click event before SetValue returns (as the toolkit does); setting the
  // current value again does nothing.
  std::int16_t Value() const;
  void SetValue(std::int16_t value);

  // --- Tab strips only (other types fail with kNoSuchProperty) ---------------------------
  void TabsClear();  // removes every tab; no tab is selected afterwards; no click event
  // Appends a tab with the caption and returns its 1-based position. The first tab added to
  // an empty strip becomes the selected one, without a click event.
  std::int16_t TabsAdd(std::string caption);
  std::int16_t TabsCount() const;
  // The caption of the tab at a 1-based position; subscript failure outside 1..count.
  const std::string& TabCaption(std::int16_t position) const;
  // The selected tab's 1-based position; kObjectNotSet failure when no tab exists.
  std::int16_t SelectedTab() const;
  // Selects the tab at a 1-based position and raises the tab strip's click event (also when
  // it was selected already); subscript failure outside 1..count.
  void SelectTab(std::int16_t position);

 private:
  friend class Form;
  Control(Form& form, ControlSpec spec, std::size_t position, const Control* container);
  void RequireNot(bool lacking) const;  // kNoSuchProperty failure when `lacking`
  void Changed();

  Form& form_;
  ControlSpec spec_;
  std::size_t position_;
  const Control* container_;
  std::string toolTip_;
  std::uint32_t backColor_ = kButtonFaceColor;
  std::int16_t value_ = 0;
  std::vector<std::string> tabs_;
  std::int16_t selectedTab_ = 0;  // 0: none
};

// The program's handlers for the form's events. Every method has an empty default.
class FormEvents {
 public:
  virtual ~FormEvents() = default;
  virtual void Load() {}
  virtual void Activate() {}
  virtual void Resize() {}
  // `cancel` starts false; setting it true keeps the window open.
  virtual void QueryUnload(bool& /*cancel*/, int /*unloadMode*/) {}
  // A check box's, button's or tab strip's click.
  virtual void Click(Control& /*control*/) {}
  // A check box's mouse-up, after the click that a user's press caused.
  virtual void MouseUp(Control& /*control*/, MouseButton /*button*/, int /*shift*/, float /*x*/,
                       float /*y*/) {}
};

// What a toolkit backend hears: repaint from the model.
class FormObserver {
 public:
  virtual ~FormObserver() = default;
  virtual void ControlChanged(const Control& /*control*/) {}  // any property but the tabs
  virtual void TabsChanged(const Control& /*tabStrip*/) {}    // tabs or the selected tab
  virtual void FormChanged(const Form& /*form*/) {}           // caption or mouse pointer
  virtual void Closed(const Form& /*form*/) {}                // the window has been unloaded
};

// Unload mode passed to QueryUnload when the user closes the window with its close box.
inline constexpr int kUnloadFromControlMenu = 0;

class Form {
 public:
  // `clientWidth`/`clientHeight` in twips; `caption` is the design-time window title.
  Form(std::string name, std::string caption, int clientWidth, int clientHeight);
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // --- Building (by the layout, before Load) --------------------------------------------
  // Appends a control to the collection. `container` names a frame created earlier, or is
  // null for a top-level control. A second control with the same name and index, a second
  // non-array control with the same name, or a container that is no frame of this form
  // is a programming error (std::logic_error).
  Control& Add(ControlSpec spec, const Control* container = nullptr);

  // --- The control collection ------------------------------------------------------------
  std::size_t Count() const { return controls_.size(); }
  // The control at a 0-based position; subscript failure outside 0..Count()-1.
  Control& At(std::size_t position) const;
  // The single control of that name; subscript failure when there is none or it is an array.
  Control& Item(const std::string& name) const;
  // The member of a control array; subscript failure when that index does not exist.
  Control& Item(const std::string& name, std::int16_t index) const;
  bool Has(const std::string& name, std::int16_t index) const;
  // How many controls carry exactly this name (case-sensitive).
  std::size_t CountNamed(const std::string& name) const;

  // --- The window itself -----------------------------------------------------------------
  const std::string& Name() const { return name_; }
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  int ClientWidth() const { return clientWidth_; }
  int ClientHeight() const { return clientHeight_; }
  MousePointer Pointer() const { return pointer_; }
  void SetMousePointer(MousePointer pointer);
  bool Loaded() const { return loaded_; }
  bool Closed() const { return closed_; }

  // --- Wiring ------------------------------------------------------------------------------
  // The one handler of the form's events (may be null); it must outlive the form's use.
  void SetEvents(FormEvents* events) { events_ = events; }
  void AddObserver(FormObserver& observer);
  void RemoveObserver(FormObserver& observer);

  // --- Lifecycle and user input (called by the backend) --------------------------------------
  // Raises the load event; the layout must be complete.
  void Load();
  void Activate();
  void Resize();
  // The user closes the window: raises QueryUnload and, unless a handler cancels, unloads
  // the form and tells the observers. Returns true when the window closed.
  bool UserClose(int unloadMode = kUnloadFromControlMenu);
  // The user presses and releases a mouse button on a control. A check box toggles with the
  // left button (raising its click) and then gets its mouse-up; any other control gets its
  // click for the left button. Disabled controls and a closed form ignore it.
  void UserClick(Control& control, MouseButton button = MouseButton::Left, int shift = 0,
                 float x = 0, float y = 0);
  // The user selects the tab at a 1-based position; ignored while the strip is disabled.
  void UserSelectTab(Control& tabStrip, std::int16_t position);

 private:
  friend class Control;
  void RaiseClick(Control& control);
  void NotifyControl(const Control& control);
  void NotifyTabs(const Control& control);
  void NotifyForm();

  std::string name_;
  std::string caption_;
  int clientWidth_;
  int clientHeight_;
  MousePointer pointer_ = MousePointer::Default;
  bool loaded_ = false;
  bool closed_ = false;
  std::vector<std::unique_ptr<Control>> controls_;
  std::map<std::pair<std::string, std::int16_t>, Control*> arrayMembers_;
  std::map<std::string, Control*> singles_;
  std::map<std::string, std::size_t> nameCounts_;
  FormEvents* events_ = nullptr;
  std::vector<FormObserver*> observers_;
};

}  // namespace tq::ui
