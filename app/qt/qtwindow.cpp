// The Qt window: widgets built from the form model, painted from it after every change, and
// user input forwarded to it. Modal boxes are QMessageBox; "pending events" is processEvents.
#include "tq/qtwindow.hpp"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <map>
#include <vector>

#include "tq/pictures.hpp"

namespace tq::qt {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Message texts break lines with LF CR (and info texts with CR LF); Qt wants one LF a break.
QString DisplayText(const std::string& text) {
  QString out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      const char pair = c == '\n' ? '\r' : '\n';
      if (i + 1 < text.size() && text[i + 1] == pair) ++i;
      out += QChar('\n');
    } else {
      std::size_t j = i;
      while (j < text.size() && text[j] != '\n' && text[j] != '\r') ++j;
      out += QString::fromUtf8(text.data() + i, static_cast<qsizetype>(j - i));
      i = j - 1;
    }
  }
  return out;
}

// "MS Sans Serif" is a Windows bitmap font. Where it is missing, take its TrueType successor
// or else the closest sans-serif face the system has.
QFont ToQFont(const ui::Font& spec) {
  QFont font;
  const QString family = Q(spec.name);
  if (QFontDatabase::hasFamily(family)) {
    font.setFamily(family);
  } else {
    font.setFamilies({QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Tahoma"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
  }
  font.setPointSizeF(spec.size);
  font.setWeight(static_cast<QFont::Weight>(std::clamp(spec.weight, 1, 1000)));
  return font;
}

// The window's default font where the layout names none.
const ui::Font kDefaultFont{"MS Sans Serif", 8.25, 400, 0};

// 0x00BBGGRR; nullopt for a system colour (high bit set), which means the style's own.
std::optional<QColor> ToQColor(std::uint32_t value) {
  if ((value & 0x80000000u) != 0) return std::nullopt;
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

int Shift(Qt::KeyboardModifiers m) {
  return (m.testFlag(Qt::ShiftModifier) ? 1 : 0) | (m.testFlag(Qt::ControlModifier) ? 2 : 0) |
         (m.testFlag(Qt::AltModifier) ? 4 : 0);
}

// The layout's graphical buttons and the picture each carries.
const std::map<std::string, Picture> kButtonPictures = {{"CommandQuest", Picture::Help},
                                                        {"CommandCancel", Picture::Cancel},
                                                        {"CommandOK", Picture::Confirm}};

// The button that Escape presses.
constexpr const char* kCancelButton = "CommandCancel";

// The tab strip: a row of tabs over a bordered page area; the frames stand on that area.
class TabStripPanel : public QWidget {
 public:
  explicit TabStripPanel(QWidget* parent) : QWidget(parent), bar_(new QTabBar(this)) {
    bar_->setExpanding(false);
    bar_->setDrawBase(false);
    bar_->setUsesScrollButtons(true);
  }
  QTabBar* bar() const { return bar_; }

 protected:
  void resizeEvent(QResizeEvent*) override { LayOut(); }
  void showEvent(QShowEvent*) override { LayOut(); }
  void paintEvent(QPaintEvent*) override {
    QStylePainter p(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    frame.rect = PageRect();
    frame.shape = QTabBar::RoundedNorth;
    frame.tabBarSize = bar_->sizeHint();
    frame.tabBarRect = bar_->geometry();
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    p.drawPrimitive(QStyle::PE_FrameTabWidget, frame);
  }

 private:
  void LayOut() {
    const int h = bar_->sizeHint().height();
    bar_->setGeometry(2, 0, width() - 4, h);
  }
  QRect PageRect() const {
    const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
    const int top = bar_->sizeHint().height() - overlap;
    return QRect(0, top, width(), height() - top);
  }
  QTabBar* bar_;
};

// A line control: one pixel in the line's colour.
class LineWidget : public QWidget {
 public:
  LineWidget(QColor color, QWidget* parent) : QWidget(parent), color_(color) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

 private:
  QColor color_;
};

// The layout's check boxes are 195 twips (13 pixels) wide, one pixel narrower than the
// indicator of most styles and two at twice the scale, which cut off the box's right border.
// A box grows to the right and down until the style's indicator and focus frame fit whole;
// its left and top stay where the layout puts them.
QSize WholeIndicatorSize(const QCheckBox& box) {
  QStyleOptionButton option;
  option.initFrom(&box);
  option.text = box.text();
  const QRect needed = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box) |
                       box.style()->subElementRect(QStyle::SE_CheckBoxFocusRect, &option, &box);
  return box.size().expandedTo(QSize(needed.right() + 1, needed.bottom() + 1));
}

// A box whose answer must be given: Esc and the close box do nothing, as with any Yes/No box of
// the program (No ends the program after "Resume?", so it must never be a silent escape).
class AnswerBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;
  bool answerRequired = false;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (answerRequired && event->matches(QKeySequence::Cancel)) {
      event->accept();
      return;
    }
    QMessageBox::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent* event) override {
    if (answerRequired && clickedButton() == nullptr) {
      event->ignore();
      return;
    }
    QMessageBox::closeEvent(event);
  }
};

}  // namespace

int Px(int twips) { return static_cast<int>(std::lround(twips / 15.0)); }

// --- QtToolkit ---------------------------------------------------------------------------

QtToolkit::QtToolkit(const std::string& programName) : InputGate(programName) {
  if (QApplication::instance() == nullptr) {
    argv_[0] = programName_.data();
    ownApp_ = std::make_unique<QApplication>(argc_, argv_);
    // The event loop is the toolkit's own; closing the window must not end it behind its back.
    QApplication::setQuitOnLastWindowClosed(false);
    // QApplication adopts the user's locale for the C library too; numbers in INI files and
    // queries are always written and read with a decimal point, whatever the desktop's language.
    std::setlocale(LC_NUMERIC, "C");
  }
  QApplication::setApplicationName(Q(programName_));
  QApplication::setWindowIcon(WindowIcon());
}

QtToolkit::~QtToolkit() {
  Detach();
  ownApp_.reset();
}

QtWindow& QtToolkit::Attach(ui::Form& form) {
  Detach();
  Open();
  window_ = std::make_unique<QtWindow>(*this, form);
  return *window_;
}

void QtToolkit::Detach() {
  if (!window_) return;
  window_->Release();
  window_.reset();
}

std::optional<ProgramEnd> QtToolkit::Run(ui::Form& form) {
  QtWindow& window = Attach(form);
  Forward([&] { form.Load(); });
  if (!end_ && !form.Closed()) {
    window.ShowCentred();
    if (!end_ && !closed_) {
      QEventLoop loop;
      loop_ = &loop;
      loop.exec();
    }
  }
  std::optional<ProgramEnd> end = end_;
  Detach();
  return end;
}

Answer QtToolkit::Show(const MessageBox& box) {
  ThrowIfEnded();
  QWidget* parent = window_ && window_->isVisible() ? window_.get() : nullptr;
  AnswerBox dialog(parent);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setWindowTitle(box.title.empty() ? Q(programName_) : Q(box.title));
  dialog.setTextFormat(Qt::PlainText);
  dialog.setText(DisplayText(box.text));
  switch (box.icon) {
    case Icon::Stop: dialog.setIcon(QMessageBox::Critical); break;
    case Icon::Exclamation: dialog.setIcon(QMessageBox::Warning); break;
    case Icon::Information: dialog.setIcon(QMessageBox::Information); break;
    case Icon::None: dialog.setIcon(QMessageBox::NoIcon); break;
  }
  QPushButton* yes = nullptr;
  QPushButton* no = nullptr;
  if (box.buttons == Buttons::YesNo) {
    yes = dialog.addButton(QMessageBox::Yes);
    no = dialog.addButton(QMessageBox::No);
    dialog.setDefaultButton(box.defaultButton == 2 ? no : yes);
    dialog.answerRequired = true;
  } else {
    QPushButton* ok = dialog.addButton(QMessageBox::Ok);
    dialog.setDefaultButton(ok);
    dialog.setEscapeButton(ok);
  }
  dialog.exec();
  ThrowIfEnded();
  if (box.buttons == Buttons::Ok) return Answer::Ok;
  if (dialog.clickedButton() == yes) return Answer::Yes;
  if (dialog.clickedButton() == no) return Answer::No;
  return DefaultAnswer(box);
}

void QtToolkit::DoEvents() {
  ThrowIfEnded();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  ThrowIfEnded();
}

void QtToolkit::StopEvents() {
  if (loop_) loop_->exit(0);
}

// --- ModelCheckBox -----------------------------------------------------------------------

ModelCheckBox::ModelCheckBox(QtToolkit& toolkit, ui::Form& form, ui::Control& control,
                             QWidget* parent)
    : QCheckBox(parent), toolkit_(toolkit), form_(form), control_(control) {
  // A left click (mouse or the space key) ends here; nextCheckState left the box as it was.
  connect(this, &QAbstractButton::clicked, this, [this] {
    const Qt::KeyboardModifiers modifiers = releaseModifiers_;
    const QPointF position = releasePosition_;
    releaseModifiers_ = {};
    releasePosition_ = {};
    Report(ui::MouseButton::Left, modifiers, position);
  });
}

void ModelCheckBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    QCheckBox::mousePressEvent(event);
  } else {
    event->accept();
  }
}

void ModelCheckBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    releaseModifiers_ = event->modifiers();
    releasePosition_ = event->position();
    QCheckBox::mouseReleaseEvent(event);
    return;
  }
  event->accept();
  if (event->button() == Qt::RightButton) {
    Report(ui::MouseButton::Right, event->modifiers(), event->position());
  } else if (event->button() == Qt::MiddleButton) {
    Report(ui::MouseButton::Middle, event->modifiers(), event->position());
  }
}

void ModelCheckBox::Report(ui::MouseButton button, Qt::KeyboardModifiers modifiers,
                           QPointF position) {
  // The mouse-up's coordinates are twips, relative to the box.
  const float x = static_cast<float>(position.x() * 15.0);
  const float y = static_cast<float>(position.y() * 15.0);
  toolkit_.Forward([&] { form_.UserClick(control_, button, Shift(modifiers), x, y); });
}

// --- QtWindow ----------------------------------------------------------------------------

QtWindow::QtWindow(QtToolkit& toolkit, ui::Form& form)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      toolkit_(toolkit),
      form_(form) {
  setObjectName(Q(form.Name()));
  setFont(ToQFont(kDefaultFont));
  setWindowIcon(WindowIcon());
  setFixedSize(Px(form.ClientWidth()), Px(form.ClientHeight()));
  Build();
  FormChanged(form);
  form_.AddObserver(*this);
}

QtWindow::~QtWindow() {
  form_.RemoveObserver(*this);
  SetBusy(false);
}

void QtWindow::Build() {
  for (std::size_t i = 0; i < form_.Count(); ++i) {
    ui::Control& control = form_.At(i);
    QWidget* parent = this;
    if (const ui::Control* frame = control.Container()) parent = widgets_.at(frame);
    QWidget* widget = Create(control, parent);
    widgets_[&control] = widget;
    if (control.Type() != ui::ControlType::TabStrip) Paint(control);
  }
  if (tabStrip_ != nullptr) {
    // The frames and the check box below them stand on the tab strip's page area.
    widgets_.at(tabStrip_)->lower();
    SyncTabs();
  }
  // Keyboard order: the layout's tab indexes over the controls that take focus.
  std::vector<std::pair<int, QWidget*>> order;
  for (const auto& [control, widget] : widgets_) {
    if (control->TabIndex() < 0) continue;
    QWidget* focus = control == tabStrip_ ? tabBar_ : widget;
    if (focus->focusPolicy() != Qt::NoFocus) order.emplace_back(control->TabIndex(), focus);
  }
  std::sort(order.begin(), order.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& entry : order) tabOrder_.push_back(entry.second);
  for (std::size_t i = 1; i < tabOrder_.size(); ++i) {
    QWidget::setTabOrder(tabOrder_[i - 1], tabOrder_[i]);
  }
}

QWidget* QtWindow::Create(ui::Control& control, QWidget* parent) {
  const ui::Rect& r = control.Geometry();
  QWidget* widget = nullptr;
  switch (control.Type()) {
    case ui::ControlType::Label: {
      auto* label = new QLabel(parent);
      Qt::Alignment horizontal = control.TextAlignment() == ui::Alignment::Right ? Qt::AlignRight
                                 : control.TextAlignment() == ui::Alignment::Center
                                     ? Qt::AlignHCenter
                                     : Qt::AlignLeft;
      label->setAlignment(horizontal | Qt::AlignTop);
      label->setWordWrap(true);
      widget = label;
      break;
    }
    case ui::ControlType::Frame: widget = new QGroupBox(parent); break;
    case ui::ControlType::CheckBox:
      widget = new ModelCheckBox(toolkit_, form_, control, parent);
      break;
    case ui::ControlType::CommandButton: {
      auto* button = new QPushButton(parent);
      // Enter presses the focused button, which shows itself as the one Enter presses: a
      // dialog's auto-default. No button is the default of the whole window, so Enter
      // elsewhere (on a check box, on the tabs) does nothing.
      button->setAutoDefault(true);
      auto picture = kButtonPictures.find(control.Name());
      if (picture != kButtonPictures.end() && control.Picture()) {
        const QSize size(control.Picture()->width, control.Picture()->height);
        button->setIcon(ButtonPicture(picture->second, size));
        button->setIconSize(size);
      }
      QObject::connect(button, &QPushButton::clicked, this,
                       [this, &control] { toolkit_.Forward([&] { form_.UserClick(control); }); });
      widget = button;
      break;
    }
    case ui::ControlType::Line: {
      auto* line =
          new LineWidget(ToQColor(control.LineColor().value_or(0)).value_or(Qt::gray), parent);
      // A line runs from (left, top) by (width, height); it is drawn one pixel thick.
      const int x1 = Px(r.left), y1 = Px(r.top), x2 = Px(r.left + r.width),
                y2 = Px(r.top + r.height);
      line->setGeometry(std::min(x1, x2), std::min(y1, y2), std::max(1, std::abs(x2 - x1)),
                        std::max(1, std::abs(y2 - y1)));
      line->setObjectName(Q(control.Name()));
      return line;
    }
    case ui::ControlType::TabStrip: {
      auto* strip = new TabStripPanel(parent);
      tabBar_ = strip->bar();
      tabStrip_ = &control;
      QObject::connect(tabBar_, &QTabBar::currentChanged, this, [this, &control](int index) {
        if (index >= 0) {
          toolkit_.Forward(
              [&] { form_.UserSelectTab(control, static_cast<std::int16_t>(index + 1)); });
        }
        // The model decides which tab is selected; show its answer.
        if (!toolkit_.ended()) SyncTabs();
      });
      widget = strip;
      break;
    }
  }
  widget->setObjectName(Q(control.Name()));
  if (control.FontSpec()) {
    widget->setFont(ToQFont(*control.FontSpec()));
    if (control.Type() == ui::ControlType::TabStrip) tabBar_->setFont(widget->font());
  }
  widget->setGeometry(Px(r.left), Px(r.top), Px(r.width), Px(r.height));
  if (control.Type() == ui::ControlType::CheckBox) {
    widget->resize(WholeIndicatorSize(*static_cast<QCheckBox*>(widget)));
  }
  return widget;
}

void QtWindow::Paint(const ui::Control& control) {
  QWidget* widget = widgets_.at(&control);
  const ui::ControlType type = control.Type();
  if (type == ui::ControlType::Line) return;
  if (type == ui::ControlType::TabStrip) {
    SyncTabs();
    return;
  }
  widget->setToolTip(Q(control.ToolTipText()));
  widget->setEnabled(control.Enabled());
  const QString caption = Q(control.Caption());
  const std::optional<QColor> back = ToQColor(control.BackColor());
  switch (type) {
    case ui::ControlType::Label: static_cast<QLabel*>(widget)->setText(caption); break;
    case ui::ControlType::Frame: static_cast<QGroupBox*>(widget)->setTitle(caption); break;
    case ui::ControlType::CheckBox: {
      auto* box = static_cast<QCheckBox*>(widget);
      box->setText(caption);
      box->setChecked(control.Value() == 1);
      break;
    }
    case ui::ControlType::CommandButton: static_cast<QPushButton*>(widget)->setText(caption); break;
    default: break;
  }
  QPalette palette = QApplication::palette(widget);
  if (back) {
    palette.setColor(QPalette::Button, *back);
    palette.setColor(QPalette::Window, *back);
  }
  widget->setPalette(palette);
  widget->setAutoFillBackground(back.has_value() && type != ui::ControlType::CommandButton);
}

void QtWindow::SyncTabs() {
  if (tabBar_ == nullptr || tabStrip_ == nullptr) return;
  QSignalBlocker block(tabBar_);
  const int count = tabStrip_->TabsCount();
  while (tabBar_->count() > count) tabBar_->removeTab(tabBar_->count() - 1);
  for (int i = 0; i < count; ++i) {
    const QString caption = Q(tabStrip_->TabCaption(static_cast<std::int16_t>(i + 1)));
    if (i < tabBar_->count()) {
      tabBar_->setTabText(i, caption);
    } else {
      tabBar_->addTab(caption);
    }
  }
  if (count > 0) tabBar_->setCurrentIndex(tabStrip_->SelectedTab() - 1);
  tabBar_->setEnabled(tabStrip_->Enabled());
  tabBar_->setToolTip(Q(tabStrip_->ToolTipText()));
  widgets_.at(tabStrip_)->update();
}

void QtWindow::SetBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void QtWindow::ShowCentred() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  show();
  raise();
  activateWindow();
  toolkit_.Forward([&] { form_.Resize(); });
  toolkit_.Forward([&] { form_.Activate(); });
  FocusFirstControl();
}

void QtWindow::FocusFirstControl() {
  auto usable = std::find_if(tabOrder_.begin(), tabOrder_.end(), [this](QWidget* widget) {
    return widget->isEnabled() && widget->isVisibleTo(this) &&
           (widget->focusPolicy() & Qt::TabFocus) != 0;
  });
  if (usable == tabOrder_.end()) return;
  // Most styles draw a focus frame only once the keyboard has moved the focus; the window
  // opens for keyboard use, so its first focus counts as such a move.
  setAttribute(Qt::WA_KeyboardFocusChange);
  (*usable)->setFocus(Qt::TabFocusReason);
}

QWidget* QtWindow::WidgetOf(const ui::Control& control) const {
  auto it = widgets_.find(&control);
  return it == widgets_.end() ? nullptr : it->second;
}

QWidget* QtWindow::WidgetOf(const std::string& name) const {
  return form_.CountNamed(name) == 0 ? nullptr : WidgetOf(form_.Item(name));
}

QWidget* QtWindow::WidgetOf(const std::string& name, std::int16_t index) const {
  return form_.Has(name, index) ? WidgetOf(form_.Item(name, index)) : nullptr;
}

void QtWindow::ControlChanged(const ui::Control& control) {
  if (widgets_.count(&control) != 0) Paint(control);
}

void QtWindow::TabsChanged(const ui::Control& tabStrip) {
  if (&tabStrip == tabStrip_) SyncTabs();
}

void QtWindow::FormChanged(const ui::Form& form) {
  setWindowTitle(Q(form.Caption()));
  SetBusy(form.Pointer() == ui::MousePointer::Hourglass);
}

void QtWindow::Closed(const ui::Form&) {
  released_ = true;
  hide();
  toolkit_.FormClosed();
}

void QtWindow::closeEvent(QCloseEvent* event) {
  if (released_ || form_.Closed()) {
    event->accept();
    return;
  }
  // The close box asks the form (its close query may refuse); the model's Closed notice
  // then hides the window and ends the run.
  event->ignore();
  toolkit_.Forward([&] { form_.UserClose(); });
}

void QtWindow::keyPressEvent(QKeyEvent* event) {
  // Keys no control used end here. Cancel's own click asks its question (or shows its info
  // text); a disabled Cancel ignores it, as it ignores the mouse.
  if (event->matches(QKeySequence::Cancel) && !event->isAutoRepeat() && !released_) {
    if (auto* cancel = qobject_cast<QPushButton*>(WidgetOf(kCancelButton))) {
      event->accept();
      cancel->click();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

bool QtWindow::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate && isVisible() && !released_) {
    toolkit_.Forward([&] { form_.Activate(); });
  }
  return QWidget::event(event);
}

}  // namespace tq::qt
