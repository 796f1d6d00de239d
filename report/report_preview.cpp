#include "report/report_preview.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPageRanges>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "common/translation.h"
#include "report/cups_print.h"

namespace palvex {

namespace {

constexpr int kZoomMin = 10;
constexpr int kZoomMax = 500;
constexpr int kZoomStep = 10;

QString shortcut_description(const QList<QKeySequence>& keys) {
    QStringList texts;
    for (const QKeySequence& key : keys) texts << key.toString(QKeySequence::PortableText);
    return QStringLiteral("快捷键：") + texts.join(QStringLiteral("，"));
}

// Makes the preview large on the screen it opens on.
void size_for_screen(QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    window.resize(area.width() * 9 / 10, area.height() * 9 / 10);
}

// The same key with Shift or the keypad taken off: Ctrl++ arrives as
// Ctrl+Shift+Plus on most keyboards.
QKeySequence without_shift(const QKeyEvent& key) {
    return QKeySequence(QKeyCombination(key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier),
                                        Qt::Key(key.key())));
}

// Lays its items out in rows, left to right, and starts a new row where the
// next item no longer fits: on a narrow screen every control stays on the
// window, none is pushed out of reach.
class FlowLayout final : public QLayout {
public:
    FlowLayout(int horizontal_spacing, int vertical_spacing)
        : horizontal_spacing_(horizontal_spacing), vertical_spacing_(vertical_spacing) {
        setContentsMargins(0, 0, 0, 0);
    }
    ~FlowLayout() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }
    FlowLayout(const FlowLayout&) = delete;
    FlowLayout& operator=(const FlowLayout&) = delete;

    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override {
        if (index < 0 || index >= items_.size()) return nullptr;
        invalidate();
        return items_.takeAt(index);
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }
    // All items in one row.
    QSize sizeHint() const override {
        QSize size;
        for (const QLayoutItem* item : items_) {
            if (item->isEmpty()) continue;
            const QSize hint = item->sizeHint();
            size.setWidth(size.width() + (size.width() > 0 ? horizontal_spacing_ : 0) + hint.width());
            size.setHeight(std::max(size.height(), hint.height()));
        }
        return size.grownBy(contentsMargins());
    }
    // As narrow as the widest item.
    QSize minimumSize() const override {
        QSize size;
        for (const QLayoutItem* item : items_)
            if (!item->isEmpty()) size = size.expandedTo(item->minimumSize().expandedTo(item->sizeHint()));
        return size.grownBy(contentsMargins());
    }

private:
    // Places the items in rect (when place) and returns the height used.
    int arrange(const QRect& rect, bool place) const {
        const QRect area = rect.marginsRemoved(contentsMargins());
        int x = area.x();
        int y = area.y();
        int row_height = 0;
        for (QLayoutItem* item : items_) {
            if (item->isEmpty()) continue;
            const QSize hint = item->sizeHint();
            if (x > area.x() && x + hint.width() > area.right() + 1) {
                x = area.x();
                y += row_height + vertical_spacing_;
                row_height = 0;
            }
            if (place) item->setGeometry(QRect(QPoint(x, y), QSize(std::min(hint.width(), area.width()), hint.height())));
            x += hint.width() + horizontal_spacing_;
            row_height = std::max(row_height, hint.height());
        }
        return y + row_height - rect.y() + contentsMargins().bottom();
    }

    QList<QLayoutItem*> items_;
    const int horizontal_spacing_;
    const int vertical_spacing_;
};

// A group of controls that stays together on one row of the flow.
QWidget* control_group(QWidget* parent, std::initializer_list<QWidget*> controls) {
    auto* group = new QWidget(parent);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    for (QWidget* control : controls) row->addWidget(control);
    return group;
}

// Runs a dialog modally until it is answered or closed. Unlike
// QDialog::exec, hiding the dialog (as the caller's hot key that hides all
// its windows does) does not end it: it waits, hidden, until it is shown
// again and answered.
int run_until_finished(QDialog& dialog) {
    if (!dialog.testAttribute(Qt::WA_SetWindowModality)) dialog.setWindowModality(Qt::ApplicationModal);
    bool finished = false;
    int result = QDialog::Rejected;
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, [&](int code) {
        finished = true;
        result = code;
        loop.quit();
    });
    dialog.show();
    if (!finished) loop.exec(QEventLoop::DialogExec);
    return result;
}

}  // namespace

QString pdf_export_folder() {
    // The documents folder Qt names may not exist (no such folder was ever
    // made); a dialog given a missing folder would open in the working
    // folder, which is the program folder.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

QString suggested_pdf_name(const ReportTexts& texts) {
    QString name = QStringLiteral("病例报告单");
    if (!texts.patient_name().isEmpty()) name += u'_' + texts.patient_name();
    // The name is the patient's as entered: no folder separators or control
    // characters in the file name.
    for (QChar& c : name)
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) c = u'_';
    return name + QStringLiteral(".pdf");
}

ReportPreview::ReportPreview(const ReportTexts& texts, PreviewHooks hooks, QWidget* parent)
    : QDialog(parent), texts_(texts), hooks_(std::move(hooks)), layout_(std::make_unique<ReportPages>(texts_)),
      printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setObjectName(QStringLiteral("palvex_preview"));
    setWindowTitle(QStringLiteral("打印预览"));
    setAccessibleName(QStringLiteral("打印预览"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    set_report_page(*printer_);
    printer_->setDocName(texts_.title().isEmpty() ? QStringLiteral("患者病例报告单") : texts_.title());

    auto* bar = new FlowLayout(16, 6);
    QPushButton* print = add_button(QStringLiteral("打印"), kPrintActionName,
                                    {QKeySequence(Qt::CTRL | Qt::Key_P)}, [this] { print_report(); });
    QPushButton* export_pdf_button = add_button(QStringLiteral("导出PDF"), kExportActionName,
                                                {QKeySequence(Qt::CTRL | Qt::Key_E)}, [this] { export_pdf(); });
    QPushButton* zoom_out = add_button(QStringLiteral("缩小"), "palvex_zoom_out", {QKeySequence(Qt::CTRL | Qt::Key_Minus)},
                                       [this] { set_zoom(zoom_percent() - kZoomStep); });

    auto* zoom_label = new QLabel(QStringLiteral("缩放(&Z)："), this);
    zoom_ = new QSpinBox(this);
    zoom_->setObjectName(QStringLiteral("palvex_zoom"));
    zoom_->setRange(kZoomMin, kZoomMax);
    zoom_->setSingleStep(kZoomStep);
    zoom_->setSuffix(QStringLiteral("%"));
    zoom_->setKeyboardTracking(false);
    zoom_->setAccessibleName(QStringLiteral("缩放比例"));
    zoom_->setAccessibleDescription(
        QStringLiteral("上下方向键调整。快捷键：Alt+Z 到此处，Ctrl+= 放大，Ctrl+- 缩小，Ctrl+0 适合宽度"));
    zoom_label->setBuddy(zoom_);

    QPushButton* zoom_in = add_button(QStringLiteral("放大"), "palvex_zoom_in",
                                      {QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)},
                                      [this] { set_zoom(zoom_percent() + kZoomStep); });
    QPushButton* fit = add_button(QStringLiteral("适合宽度"), "palvex_fit_width", {QKeySequence(Qt::CTRL | Qt::Key_0)},
                                  [this] {
                                      pages_->fitToWidth();
                                      show_page_state();
                                  });
    QPushButton* previous = add_button(QStringLiteral("上一页"), "palvex_previous_page",
                                       {QKeySequence(Qt::Key_PageUp)},
                                       [this] { pages_->setCurrentPage(current_page() - 1); });

    auto* page_label = new QLabel(QStringLiteral("页码(&G)："), this);
    page_ = new QSpinBox(this);
    page_->setObjectName(QStringLiteral("palvex_page"));
    page_->setRange(1, 1);
    page_->setKeyboardTracking(false);
    page_->setAccessibleName(QStringLiteral("页码"));
    page_->setAccessibleDescription(QStringLiteral(
        "输入页码后按回车转到该页。快捷键：Alt+G 到此处，PgUp 上一页，PgDown 下一页，Ctrl+Home 第一页，Ctrl+End 最后一页"));
    page_label->setBuddy(page_);

    QPushButton* next = add_button(QStringLiteral("下一页"), "palvex_next_page", {QKeySequence(Qt::Key_PageDown)},
                                   [this] { pages_->setCurrentPage(current_page() + 1); });
    QPushButton* close_button =
        add_button(QStringLiteral("关闭"), "palvex_close", {QKeySequence(Qt::Key_Escape)}, [this] { reject(); });
    // First and last page: keys only.
    for (const auto& [keys, page] : {std::pair{QKeySequence(Qt::CTRL | Qt::Key_Home), 0},
                                     std::pair{QKeySequence(Qt::CTRL | Qt::Key_End), 1}}) {
        auto* action = new QAction(this);
        action->setShortcut(keys);
        const bool last = page == 1;
        connect(action, &QAction::triggered, this, [this, last] { pages_->setCurrentPage(last ? page_count() : 1); });
        addAction(action);
        actions_ << action;
    }

    // The controls in groups that wrap to a further row where the window is
    // too narrow for one.
    bar->addWidget(control_group(this, {print, export_pdf_button}));
    bar->addWidget(control_group(this, {zoom_out, zoom_label, zoom_, zoom_in, fit}));
    bar->addWidget(control_group(this, {previous, page_label, page_, next}));
    bar->addWidget(control_group(this, {close_button}));

    pages_ = new QPrintPreviewWidget(printer_.get(), this);
    pages_->setObjectName(QString::fromLatin1(kPagesName));
    const QString pages_name = QStringLiteral("预览页面");
    const QString pages_description =
        QStringLiteral("病例报告单的页面。方向键滚动，PgUp 上一页，PgDown 下一页");
    pages_->setAccessibleName(pages_name);
    pages_->setAccessibleDescription(pages_description);
    if (auto* view = pages_->findChild<QGraphicsView*>()) {
        // The view inside takes the focus and speaks for the page area.
        view->setObjectName(QStringLiteral("palvex_page_view"));
        view->setAccessibleName(pages_name);
        view->setAccessibleDescription(pages_description);
        // Its drawing area also says it takes the focus (and passes it on to
        // the view): the screen reader lists it, so it carries the same name.
        view->viewport()->setAccessibleName(pages_name);
        view->setFocusPolicy(Qt::StrongFocus);
        pages_->setFocusProxy(view);
    }
    connect(pages_, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* target) { paint_report(*layout_, *target); });
    connect(pages_, &QPrintPreviewWidget::previewChanged, this, [this] { show_page_state(); });
    connect(zoom_, &QSpinBox::valueChanged, this, [this](int percent) { set_zoom(percent); });
    connect(page_, &QSpinBox::valueChanged, this, [this](int page) { pages_->setCurrentPage(page); });
    pages_->fitToWidth();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(pages_, 1);

    QWidget* order[] = {print, export_pdf_button, zoom_out, zoom_, zoom_in, fit, previous, page_, next,
                        close_button, pages_->focusProxy() ? pages_->focusProxy() : pages_};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    // The shortcuts hold wherever the focus is: the number boxes would
    // otherwise take keys such as Ctrl+E (end of line) for themselves.
    for (QWidget* widget : findChildren<QWidget*>()) widget->installEventFilter(this);

    print->setFocus();
}

ReportPreview::~ReportPreview() = default;

QPushButton* ReportPreview::add_button(const QString& name, const char* object_name,
                                       const QList<QKeySequence>& keys, const std::function<void()>& act) {
    auto* action = new QAction(name, this);
    action->setObjectName(QString::fromLatin1(object_name));
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    actions_ << action;
    connect(action, &QAction::triggered, this, act);

    auto* button = new QPushButton(name, this);
    button->setObjectName(QString::fromLatin1(object_name) + QStringLiteral("_button"));
    button->setFocusPolicy(Qt::StrongFocus);
    // Enter presses the button that has the focus, and only that one.
    button->setAutoDefault(true);
    button->setDefault(false);
    button->setAccessibleName(name);
    button->setAccessibleDescription(shortcut_description(keys));
    button->setToolTip(name + QStringLiteral("（") + shortcut_description(keys) + QStringLiteral("）"));
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    return button;
}

QPrinter& ReportPreview::printer() { return *printer_; }

QPrintPreviewWidget& ReportPreview::pages() { return *pages_; }

int ReportPreview::page_count() const { return pages_->pageCount(); }

int ReportPreview::current_page() const { return pages_->currentPage(); }

int ReportPreview::zoom_percent() const { return int(std::lround(pages_->zoomFactor() * 100)); }

void ReportPreview::set_zoom(int percent) {
    percent = std::clamp(percent, kZoomMin, kZoomMax);
    pages_->setZoomFactor(percent / 100.0);
    show_page_state();
}

void ReportPreview::show_page_state() {
    const int pages = std::max(1, page_count());
    const QSignalBlocker block_page(page_);
    page_->setRange(1, pages);
    page_->setSuffix(QStringLiteral(" / 共 %1 页").arg(pages));
    page_->setValue(std::clamp(current_page(), 1, pages));
    const QSignalBlocker block_zoom(zoom_);
    zoom_->setValue(std::clamp(zoom_percent(), kZoomMin, kZoomMax));
}

void ReportPreview::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    show_page_state();
}

bool ReportPreview::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence exact(key->keyCombination());
        const QKeySequence loose = without_shift(*key);
        for (const QAction* action : std::as_const(actions_)) {
            for (const QKeySequence& shortcut : action->shortcuts()) {
                if (shortcut == exact || shortcut == loose) {
                    event->ignore();
                    return true;
                }
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

int ReportPreview::run_dialog(QDialog& dialog) {
    if (hooks_.run_dialog) return hooks_.run_dialog(dialog);
    return run_until_finished(dialog);
}

void ReportPreview::tell(bool ok, const QString& title, const QString& text) {
    QMessageBox box(ok ? QMessageBox::Information : QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    run_dialog(box);
}

void ReportPreview::print_report() {
    QPrintDialog dialog(printer_.get(), this);
    dialog.setWindowTitle(QStringLiteral("打印"));
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, true);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(1, std::max(1, layout_->page_count()));
    if (run_dialog(dialog) != QDialog::Accepted) return;

    QList<int> only;
    if (printer_->printRange() == QPrinter::CurrentPage) {
        only << current_page();
    } else if (printer_->printRange() == QPrinter::PageRange) {
        for (const QPageRanges::Range& range : printer_->pageRanges().toRangeList())
            for (int page = range.from; page <= range.to && page <= layout_->page_count(); ++page) only << page;
    }
    // Whenever the job is a PDF (a PDF file, or what goes to a CUPS printer),
    // its text is made to copy and search right, as in an export.
    int printed = 0;
    if (prints_through_cups(*printer_)) {
        printed = print_through_cups(*layout_, *printer_, only, texts_);
    } else {
        printed = paint_report(*layout_, *printer_, only);
        if (printed > 0 && printer_->outputFormat() == QPrinter::PdfFormat && !printer_->outputFileName().isEmpty())
            correct_pdf_file_text(printer_->outputFileName(), texts_);
    }
    if (printed > 0)
        tell(true, QStringLiteral("打印"), QStringLiteral("已打印病例报告单，共 %1 页。").arg(printed));
    else
        tell(false, QStringLiteral("打印"), QStringLiteral("无法打印病例报告单，请检查打印机。"));
}

void ReportPreview::export_pdf() {
    QFileDialog dialog(this, QStringLiteral("导出PDF"), pdf_export_folder(), QStringLiteral("PDF文件 (*.pdf)"));
    // Qt's own dialog: it speaks the program's language and can be scripted.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(suggested_pdf_name(texts_));
    if (run_dialog(dialog) != QDialog::Accepted) return;
    // A path typed relative to the folder shown comes as that folder + "/../…":
    // the message names the file plainly.
    QString path = dialog.selectedFiles().value(0);
    if (path.isEmpty()) return;
    path = QDir::cleanPath(path);
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
    const QString shown = QDir::toNativeSeparators(path);
    if (write_report_pdf(*layout_, texts_, path))
        tell(true, QStringLiteral("导出PDF"), QStringLiteral("已导出PDF文件：") + shown);
    else
        tell(false, QStringLiteral("导出PDF"), QStringLiteral("无法写入PDF文件：") + shown);
}

void run_preview(const ReportTexts& texts, const PreviewHooks& hooks) {
    // Qt's own texts (the printer and file dialogs, standard buttons) in Chinese.
    common::install_chinese_translation();
    ReportPreview preview(texts, hooks, QApplication::activeWindow());
    size_for_screen(preview);
    preview.setWindowModality(Qt::ApplicationModal);

    // Ends only when the preview is closed, not when it is merely hidden.
    if (hooks.on_shown) QTimer::singleShot(0, &preview, [&] { hooks.on_shown(preview); });
    run_until_finished(preview);
}

}  // namespace palvex
