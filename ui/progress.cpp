#include "ui/progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <thread>

#include "ui/hide_show.h"

namespace ui {

namespace {

ProgressObserver& observer() {
    static ProgressObserver o;
    return o;
}

constexpr int kSteps = 1000;

// The progress window: the text and a bar; no button. Esc and the close box
// do nothing while the work runs.
class ProgressWindow final : public QDialog {
public:
    ProgressWindow(const QString& text, QWidget* parent) : QDialog(parent) {
        setObjectName(QStringLiteral("窗口_进度"));
        setWindowTitle(text);
        setAccessibleName(text);
        setAccessibleDescription(QStringLiteral("请稍候，完成后会提示结果。"));
        setWindowModality(Qt::ApplicationModal);
        setWindowFlag(Qt::WindowCloseButtonHint, false);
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
        setMinimumWidth(480);
    }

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

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        if (!finished) {
            event->ignore();
            return;
        }
        QDialog::closeEvent(event);
    }
    void reject() override {
        if (finished) QDialog::reject();
    }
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

bool run_with_progress(const QString& text, const std::function<bool(common::ProgressCounter&)>& work, QWidget* parent) {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (application == nullptr || QThread::currentThread() != application->thread()) return run_here(work);

    if (parent == nullptr) parent = QApplication::activeModalWidget();
    if (parent == nullptr) parent = QApplication::activeWindow();
    ProgressWindow window(text, parent);
    // It takes part in hiding and showing all windows, as the top modal window.
    const ModalWindowEntry modal(&window);
    common::ProgressCounter counter;
    std::atomic<bool> done{false};
    bool result = false;
    QEventLoop loop;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &window, [&] {
        window.show_progress(counter);
        if (done.load()) loop.quit();
    });

    window.show();
    window.bar->setFocus();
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
