#include "ui/progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <thread>

#include "ui/hide_show.h"
#include "ui/window_base.h"

namespace ui {

namespace {

ProgressObserver& observer() {
    static ProgressObserver o;
    return o;
}

constexpr int kSteps = 1000;

// The progress window: the text and a bar, and a button 取消 where the work
// may stop. Without the button, Esc and the close box do nothing while the
// work runs; with it, they ask the work to stop as the button does.
class ProgressWindow final : public QDialog {
public:
    ProgressWindow(const QString& text, QWidget* parent, common::ProgressCounter* stoppable)
        : QDialog(parent), stoppable_(stoppable) {
        setObjectName(QStringLiteral("窗口_进度"));
        setWindowTitle(text);
        setAccessibleName(text);
        setAccessibleDescription(stoppable ? QStringLiteral("请稍候。按取消按钮或 Esc 键可停止。")
                                           : QStringLiteral("请稍候，完成后会提示结果。"));
        setWindowModality(Qt::ApplicationModal);
        setWindowFlag(Qt::WindowCloseButtonHint, stoppable != nullptr);
        setWindowFlag(Qt::WindowContextHelpButtonHint, false);
        auto* layout = new QVBoxLayout(this);
        label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("标签_进度"));
        bar = new QProgressBar(this);
        bar->setObjectName(QStringLiteral("进度条"));
        bar->setRange(0, kSteps);
        bar->setValue(0);
        bar->setAccessibleName(text);
        bar->setAccessibleDescription(QStringLiteral("进度"));
        bar->setFocusPolicy(Qt::StrongFocus);
        label->setBuddy(bar);
        layout->addWidget(label);
        layout->addWidget(bar);
        if (stoppable != nullptr) {
            button = new QPushButton(QStringLiteral("取消"), this);
            button->setObjectName(QStringLiteral("按钮_取消"));
            set_accessible_name_from_caption(button, button->text());
            button->setAccessibleDescription(QStringLiteral("停止并放弃"));
            enter_as_click(button);
            connect(button, &QPushButton::clicked, this, [this] { ask_to_stop(); });
            layout->addWidget(button, 0, Qt::AlignRight);
            setTabOrder(button, bar);
        }
        setMinimumWidth(480);
    }

    // The control that has the focus when the window shows: the button where
    // there is one (what the user can do), otherwise the bar (how far it is).
    QWidget* first_focus() const { return button != nullptr ? static_cast<QWidget*>(button) : bar; }

    void show_progress(const common::ProgressCounter& counter) {
        const uint64_t total = counter.total.load();
        if (total == 0) {
            bar->setRange(0, 0);  // moving: the amount is not known yet
            return;
        }
        if (bar->maximum() == 0) bar->setRange(0, kSteps);
        const uint64_t done = std::min(counter.done.load(), total);
        bar->setValue(static_cast<int>(done * kSteps / total));
    }

    bool finished = false;
    QLabel* label = nullptr;
    QProgressBar* bar = nullptr;
    QPushButton* button = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            ask_to_stop();
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        if (!finished) {
            ask_to_stop();
            event->ignore();
            return;
        }
        QDialog::closeEvent(event);
    }
    void reject() override {
        if (finished)
            QDialog::reject();
        else
            ask_to_stop();
    }

private:
    // Asks the work to stop (once); the window stays until it has.
    void ask_to_stop() {
        if (stoppable_ == nullptr || finished || stoppable_->cancelled.exchange(true)) return;
        const QString stopping = QStringLiteral("正在停止，请稍候……");
        label->setText(stopping);
        setWindowTitle(stopping);
    }

    common::ProgressCounter* stoppable_;
};

bool run_here(const std::function<bool(common::ProgressCounter&)>& work) {
    common::ProgressCounter counter;
    try {
        return work(counter);
    } catch (...) {
        return false;
    }
}

}  // namespace

bool run_with_progress(const QString& text, const std::function<bool(common::ProgressCounter&)>& work, QWidget* parent,
                       Stopping stopping) {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (application == nullptr || QThread::currentThread() != application->thread()) return run_here(work);

    if (parent == nullptr) parent = QApplication::activeModalWidget();
    if (parent == nullptr) parent = QApplication::activeWindow();
    common::ProgressCounter counter;
    ProgressWindow window(text, parent, stopping == Stopping::allowed ? &counter : nullptr);
    // It takes part in hiding and showing all windows, as the top modal window.
    const ModalWindowEntry modal(&window);
    std::atomic<bool> done{false};
    bool result = false;
    QEventLoop loop;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &window, [&] {
        window.show_progress(counter);
        if (done.load()) loop.quit();
    });

    window.show();
    window.first_focus()->setFocus();
    window.show_progress(counter);
    if (observer()) observer()(&window);
    ticker.start(100);

    std::thread worker([&] {
        try {
            result = work(counter);
        } catch (...) {
            result = false;
        }
        done.store(true);
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    if (!done.load()) loop.exec(QEventLoop::AllEvents);
    // The loop may have ended for the ticker before the worker's last word.
    worker.join();
    ticker.stop();
    QCoreApplication::removePostedEvents(&loop);
    window.finished = true;
    window.close();
    return result;
}

ProgressObserver set_progress_observer(ProgressObserver o) {
    ProgressObserver previous = std::move(observer());
    observer() = std::move(o);
    return previous;
}

}  // namespace ui
