// The Qt 6 Widgets window of the form model: QtToolkit shows modal boxes and runs events,
// QtWindow paints every control from the model and forwards user input through the model's
// User* calls (the model decides; no widget changes a value on its own).
//
// Sizes: the model's twips become device-independent pixels at 15 twips a pixel (96 dpi);
// Qt scales those to the screen on high-dpi displays.
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "tq/input_gate.hpp"

class QTabBar;

namespace tq::qt {

// Twips to device-independent pixels.
int Px(int twips);

class QtWindow;

class QtToolkit : public InputGate {
 public:
  // Uses the running QApplication, or creates one named `programName` (the default title of
  // boxes without one).
  explicit QtToolkit(const std::string& programName);
  ~QtToolkit() override;
  QtToolkit(const QtToolkit&) = delete;
  QtToolkit& operator=(const QtToolkit&) = delete;

  Answer Show(const MessageBox& box) override;
  void DoEvents() override;
  std::optional<ProgramEnd> Run(ui::Form& form) override;

  // Builds the window of `form` without loading or showing it (Run does both); the window
  // lives until Detach or the toolkit's end. For tests that drive a window step by step.
  QtWindow& Attach(ui::Form& form);
  void Detach();
  QtWindow* window() const { return window_.get(); }

 private:
  void StopEvents() override;

  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
  std::unique_ptr<QApplication> ownApp_;
  std::unique_ptr<QtWindow> window_;
  QPointer<QEventLoop> loop_;
};

// A check box whose value only the model sets: a press reports a click (left button) or a
// mouse-up (other buttons) and the model's answer is painted back.
class ModelCheckBox : public QCheckBox {
 public:
  ModelCheckBox(QtToolkit& toolkit, ui::Form& form, ui::Control& control, QWidget* parent);
  ui::Control& control() const { return control_; }

 protected:
  void nextCheckState() override {}
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Report(ui::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF position);
  QtToolkit& toolkit_;
  ui::Form& form_;
  ui::Control& control_;
  Qt::KeyboardModifiers releaseModifiers_;
  QPointF releasePosition_;
};

class QtWindow : public QWidget, public ui::FormObserver {
 public:
  QtWindow(QtToolkit& toolkit, ui::Form& form);
  ~QtWindow() override;

  // Shows the window centred on its screen, raises the form's resize and activate events and
  // puts a visible keyboard focus on the first usable control of the tab order.
  void ShowCentred();
  // The widget that stands for a control (nullptr for none).
  QWidget* WidgetOf(const ui::Control& control) const;
  QWidget* WidgetOf(const std::string& name) const;
  QWidget* WidgetOf(const std::string& name, std::int16_t index) const;
  QTabBar* tabBar() const { return tabBar_; }
  ui::Form& form() const { return form_; }
  // Lets the window go without asking the model (the program has ended).
  void Release() { released_ = true; }

  void ControlChanged(const ui::Control& control) override;
  void TabsChanged(const ui::Control& tabStrip) override;
  void FormChanged(const ui::Form& form) override;
  void Closed(const ui::Form& form) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  // Escape presses Cancel, as in a dialog.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Build();
  QWidget* Create(ui::Control& control, QWidget* parent);
  void Paint(const ui::Control& control);
  void SyncTabs();
  void SetBusy(bool busy);
  void FocusFirstControl();

  QtToolkit& toolkit_;
  ui::Form& form_;
  std::unordered_map<const ui::Control*, QWidget*> widgets_;
  QTabBar* tabBar_ = nullptr;
  const ui::Control* tabStrip_ = nullptr;
  std::vector<QWidget*> tabOrder_;  // the widgets that take focus, in the layout's tab order
  bool busy_ = false;
  bool released_ = false;
};

}  // namespace tq::qt
