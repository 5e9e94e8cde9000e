#include "runtime/dialogs/tree_view_controls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

namespace runtime {

namespace {

constexpr const char *kButtonMark = "...";
constexpr int kControlGap = 2;

// The value a control shows, for its panel.
QString ControlText(const QWidget *control) {
  if (auto *edit = qobject_cast<const QLineEdit *>(control))
    return edit->text();
  if (auto *combo = qobject_cast<const QComboBox *>(control))
    return combo->currentText();
  // Other kinds are asked for a "text" property; a control without one gives an empty string.
  return control->property("text").toString();
}

} // namespace

TTreeView2::TTreeView2(QWidget *owner) : QTreeWidget(owner) {
  setHeaderHidden(true);
  setColumnCount(1);
  if (owner)
    setFont(owner->font());
  connect(this, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem *now, QTreeWidgetItem *before) {
            // currentItem() is already the new node here, so laying out the old one first hides
            // its control before the new one appears. Either node may be null, which BindingOf
            // answers with null.
            for (QTreeWidgetItem *node : {before, now})
              if (TBinding *binding = BindingOf(node))
                LayoutBinding(*binding);
          });
  connect(this, &QTreeWidget::itemExpanded, this, [this] { RelayoutControls(); });
  connect(this, &QTreeWidget::itemCollapsed, this, [this] { RelayoutControls(); });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { RelayoutControls(); });
}

TTreeView2::~TTreeView2() {
  // Must run here, while the viewport and its children still exist; the base destructor takes them
  // down afterwards.
  ClearControls();
}

void TTreeView2::AttachControl(QTreeWidgetItem *node, QWidget *control) {
  if (TBinding *bound = BindingOf(node)) {
    if (bound->Control && bound->Control != control)
      bound->Control->hide();
    bound->Control = control;
  } else {
    TBinding binding;
    binding.Node = node;
    binding.Control = control;
    bindings_.push_back(binding);
  }
  // Looked up after the push_back, so that the changes below reach the stored entry and not the
  // local copy.
  TBinding &binding = *BindingOf(node);
  binding.IsButton = qobject_cast<QAbstractButton *>(control) != nullptr;
  // LayoutBinding places controls by visualItemRect, whose rectangles are in viewport coordinates,
  // so the viewport has to be the parent.
  control->setParent(viewport());
  control->hide();
  // A node can be given another kind of control later: a button needs no panel, so an old one is
  // deleted, and the other kinds get one if it is lacking.
  if (!binding.IsButton && !binding.Panel) {
    binding.Panel = new QLabel(viewport());
    binding.Panel->setAutoFillBackground(true);
    QPalette palette = binding.Panel->palette();
    palette.setColor(QPalette::Window, this->palette().color(QPalette::Base));
    binding.Panel->setPalette(palette);
    binding.Panel->hide();
  } else if (binding.IsButton && binding.Panel) {
    delete binding.Panel;
    binding.Panel = nullptr;
  }
  LayoutBinding(binding);
}

QTreeWidgetItem *TTreeView2::NodeOfControl(const QWidget *control) const {
  for (const TBinding &binding : bindings_)
    if (binding.Control == control)
      return binding.Node;
  return nullptr;
}

void TTreeView2::ClearControls() {
  for (TBinding &binding : bindings_)
    FreeBinding(binding);
  bindings_.clear();
}

// skip is a position in bindings_, not a node; a negative value leaves none out.
void TTreeView2::RelayoutControls(int skip) {
  for (int i = 0; i < static_cast<int>(bindings_.size()); ++i)
    if (i != skip)
      LayoutBinding(bindings_[i]);
}

void TTreeView2::DeleteNode(QTreeWidgetItem *node) {
  for (auto it = bindings_.begin(); it != bindings_.end(); ++it) {
    if (it->Node == node) {
      // The binding goes before its node, because RelayoutControls below reads the Node of the
      // bindings that remain.
      FreeBinding(*it);
      bindings_.erase(it);
      break;
    }
  }
  delete node;
  RelayoutControls();
}

QLabel *TTreeView2::PanelOf(const QTreeWidgetItem *node) const {
  for (const TBinding &binding : bindings_)
    if (binding.Node == node)
      return binding.Panel;
  return nullptr;
}

TTreeView2::TBinding *TTreeView2::BindingOf(const QTreeWidgetItem *node) {
  if (!node)
    return nullptr;
  for (TBinding &binding : bindings_)
    if (binding.Node == node)
      return &binding;
  return nullptr;
}

void TTreeView2::FreeBinding(TBinding &binding) {
  // The control is only hidden, while the panel, made by AttachControl, is deleted.
  if (binding.Control)
    binding.Control->hide();
  delete binding.Panel;
  binding.Panel = nullptr;
}

void TTreeView2::LayoutBinding(TBinding &binding) {
  QTreeWidgetItem *node = binding.Node;
  const QRect row = visualItemRect(node);
  // A node inside a collapsed branch has no valid rectangle, and one scrolled away misses the
  // viewport; both lose control and panel.
  const bool visible = row.isValid() && row.intersects(viewport()->rect()) && !node->isHidden();
  const QString mark = QString::fromLatin1(kButtonMark);
  QString text = node->text(0);
  // The mark is cut before measuring and put back below, so a relayout does not pile up marks:
  // "Print..." is measured as "Print", stays so while current, and becomes "Print..." again
  // afterwards.
  if (binding.IsButton && text.endsWith(mark))
    text.chop(mark.size());
  const QFontMetrics metrics(font());
  const int textWidth = metrics.horizontalAdvance(text);
  // With a row starting at 40, a text 50 wide and a focus margin of 2, this gives 40 + 50 + 4 + 4
  // = 98, and the control starts at 100.
  const int textRight =
      row.left() + textWidth + 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 4;
  if (!visible) {
    if (binding.Control)
      binding.Control->hide();
    if (binding.Panel)
      binding.Panel->hide();
    return;
  }
  if (node == currentItem()) {
    if (binding.IsButton)
      node->setText(0, text);
    if (binding.Panel)
      binding.Panel->hide();
    if (binding.Control) {
      const int width = std::max(binding.Control->sizeHint().width(), 60);
      binding.Control->setGeometry(textRight + kControlGap, row.top(), width, row.height());
      binding.Control->show();
    }
    return;
  }
  if (binding.Control)
    binding.Control->hide();
  if (binding.IsButton) {
    node->setText(0, text + mark);
    return;
  }
  if (binding.Panel && binding.Control) {
    QFont underlined = font();
    underlined.setUnderline(true);
    binding.Panel->setFont(underlined);
    QPalette palette = binding.Panel->palette();
    palette.setColor(QPalette::WindowText, binding.Control->isEnabled()
                                               ? this->palette().color(QPalette::Text)
                                               : QColor(132, 130, 132));
    binding.Panel->setPalette(palette);
    // The panel holds a copy of the value and of the enabled state, taken at this layout; later
    // changes of the control show at the next one.
    binding.Panel->setText(ControlText(binding.Control));
    binding.Panel->setGeometry(textRight + kControlGap, row.top(), textWidth, row.height());
    binding.Panel->show();
  }
}

} // namespace runtime
