// 窗口_主窗口: controls, menus, tray icon and the wiring of their handlers.
#include "main/shell/main_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeView>

#include "main/frame/app_context.h"
#include "main/shell/program_icon.h"
#include "ui/access_rules.h"
#include "ui/controls.h"
#include "ui/hot_key.h"
#include "ui/item_views.h"
#include "ui/screen_fit.h"
#include "ui/tray_clicks.h"
#include "ui/window_base.h"

namespace shell {

// The fourteen window names of the program, with the main window first.
const QStringList kProgramWindowNames = {
    QStringLiteral("窗口_主窗口"),       QStringLiteral("窗口_编辑病例"),
    QStringLiteral("窗口_病例查看"),     QStringLiteral("窗口_病例高级查询"),
    QStringLiteral("窗口_病例信息"),     QStringLiteral("窗口_打印内容设置"),
    QStringLiteral("窗口_快捷短语"),     QStringLiteral("窗口_数据概览"),
    QStringLiteral("窗口_数据备份还原设置"), QStringLiteral("窗口_新建病例"),
    QStringLiteral("窗口_修改患者基本信息"), QStringLiteral("窗口_医师管理"),
    QStringLiteral("窗口_增加病例记录"), QStringLiteral("窗口_诊所信息配置"),
};

// A single function-local layout shared by the whole program, created on first use. The destructor
// resets it only while its parent is this window's client area.
AnchorLayout& main_window_layout() {
    static AnchorLayout layout;
    return layout;
}

namespace {

// The design rectangle. The constructor applies it so that anchoring records every control at its
// design position and size.
constexpr int kDesignLeft = 50, kDesignTop = 50, kDesignWidth = 1622, kDesignHeight = 795;

// The menu creates and owns the action. The object name lets the action be found the same way as
// the controls.
QAction* make_action(QMenu* menu, const char* name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromUtf8(name));
    return action;
}

}  // namespace

// Access rules are installed before any control exists. Controls are built before menus and tray,
// and connect_handlers runs last because it needs every control, action and timer.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    ui::install_access_rules();
    setObjectName(QStringLiteral("窗口_主窗口"));
    setWindowTitle(QStringLiteral("mervo病例管理系统"));
    setWindowIcon(program_icon());
    ui::ProgramWindows::instance().add(objectName(), this);
    build_controls();
    build_menus();
    build_tray();
    connect_handlers();
    ui::keep_current_rows_selected(this);
    // The single-instance guard is stored here for a later caller, not run.
    run_single_instance_guard = [this] { guard_single_instance(); };
    // The window is made at its design place and size, the client area laid
    // out, so that the anchoring records the design rectangles.
    setGeometry(kDesignLeft, kDesignTop, kDesignWidth, kDesignHeight);
    // Activating the layout lays out the client area at the design size before the anchoring reads
    // it.
    if (layout()) layout()->activate();
}

MainWindow::~MainWindow() {
    // The global hot key is released before the window's members are torn down.
    ui::unregister_global_hot_key(hot_key_registration_);
    // Resetting only when the layout's parent is this client leaves alone a layout attached to
    // some other widget.
    if (main_window_layout().get_parent() == client) main_window_layout() = AnchorLayout();
}

void MainWindow::build_controls() {
    client = new QWidget(this);
    client->setObjectName(QStringLiteral("窗口_主窗口_客户区"));
    setCentralWidget(client);

    // The two group boxes and the hot-key label lie behind the controls: made first.
    分组框1 = ui::named(new QGroupBox(QStringLiteral("请输入患者手机号或病历号"), client), "分组框1");
    分组框1->setGeometry(232, 32, 72, 32);
    分组框2 = ui::named(new QGroupBox(QStringLiteral("患者"), client), "分组框2");
    分组框2->setGeometry(336, 200, 64, 40);
    标签_热键标签 = ui::named(new QLabel(client), "标签_热键标签");
    标签_热键标签->setGeometry(320, 256, 136, 64);

    透明标签1 = ui::named(new QLabel(QStringLiteral("患者手机号："), client), "透明标签1");
    透明标签1->setGeometry(8, 24, 152, 56);
    透明标签1->setAttribute(Qt::WA_TranslucentBackground);
    编辑框_搜索 = ui::named(new ui::LineBox(50, client), "编辑框_搜索");
    编辑框_搜索->setGeometry(160, 24, 408, 48);
    透明标签1->setBuddy(编辑框_搜索);
    编辑框_搜索->setAccessibleDescription(分组框1->title());

    按钮_搜索患者 = ui::make_button(client, "按钮_搜索患者", QStringLiteral("搜索(&s)"), 600, 16, 152, 64);
    按钮_新建病例 = ui::make_button(client, "按钮_新建病例", QStringLiteral("新建病例(&q)"), 784, 16, 176, 64);
    按钮_刷新 = ui::make_button(client, "按钮_刷新", QStringLiteral("刷新(&f)"), 984, 16, 152, 64);
    按钮_病例高级查询 =
        ui::make_button(client, "按钮_病例高级查询", QStringLiteral("病例高级查询(&c)"), 1160, 16, 240, 64);

    // Column 3 of this model is the case number, which selected_patient_key reads. The widths
    // passed below follow the same column order.
    patient_rows_ = new ui::TextTableModel({QStringLiteral("姓名"), QStringLiteral("性别"), QStringLiteral("手机号"),
                                            QStringLiteral("病历号"), QStringLiteral("诊断")},
                                           this);
    列表框_患者信息 = ui::make_report_list(client, "列表框_患者信息", patient_rows_, {200, 150, 350, 400, 1024});
    列表框_患者信息->setGeometry(8, 104, 1600, 504);
    // Right clicks emit customContextMenuRequested, which connect_handlers routes to
    // show_patient_list_menu.
    列表框_患者信息->setContextMenuPolicy(Qt::CustomContextMenu);
    列表框_患者信息->setAccessibleName(分组框2->title());

    按钮_增加病例记录 =
        ui::make_button(client, "按钮_增加病例记录", QStringLiteral("增加病例记录(&a)"), 16, 624, 248, 72);
    按钮_修改患者基本信息 =
        ui::make_button(client, "按钮_修改患者基本信息", QStringLiteral("修改患者基本信息(&g)"), 336, 624, 304, 72);
    按钮_删除患者 = ui::make_button(client, "按钮_删除患者", QStringLiteral("删除患者(&d)"), 680, 624, 248, 72);

    // Tab order follows the visual order.
    QWidget* order[] = {编辑框_搜索,      按钮_搜索患者,       按钮_新建病例, 按钮_刷新,
                        按钮_病例高级查询, 列表框_患者信息,     按钮_增加病例记录,
                        按钮_修改患者基本信息, 按钮_删除患者};
    // Pairs neighbours: the nine widgets give eight setTabOrder calls, from the search box to
    // 按钮_删除患者.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

    // Both timers are created stopped. Their timeouts run startup_checks and start_updater once
    // something arms them.
    时钟_添加医师 = ui::named(new QTimer(this), "时钟_添加医师");
    时钟_更新 = ui::named(new QTimer(this), "时钟_更新");

    ui::name_controls_from_captions(this);
}

void MainWindow::build_menus() {
    菜单_查看 = ui::named(menuBar()->addMenu(QStringLiteral("查看(&k)")), "菜单_查看");
    菜单_数据概览 = make_action(菜单_查看, "菜单_数据概览", QStringLiteral("数据概览"));
    菜单_打开病例数据目录 = make_action(菜单_查看, "菜单_打开病例数据目录", QStringLiteral("打开病例数据目录"));
    菜单_打开快捷短语目录 = make_action(菜单_查看, "菜单_打开快捷短语目录", QStringLiteral("打开快捷短语目录"));

    菜单_选项 = ui::named(menuBar()->addMenu(QStringLiteral("选项(&p)")), "菜单_选项");
    菜单_诊所信息设置 = make_action(菜单_选项, "菜单_诊所信息设置", QStringLiteral("诊所信息设置"));
    菜单_快捷短语管理 = make_action(菜单_选项, "菜单_快捷短语管理", QStringLiteral("快捷短语管理"));
    菜单_数据备份还原设置 = make_action(菜单_选项, "菜单_数据备份还原设置", QStringLiteral("数据备份还原设置"));
    菜单_医师管理 = make_action(菜单_选项, "菜单_医师管理", QStringLiteral("医师管理"));
    菜单_打印内容设置 = make_action(菜单_选项, "菜单_打印内容设置", QStringLiteral("打印内容设置"));
    菜单_患者查询模糊搜索 =
        ui::named(菜单_选项->addMenu(QStringLiteral("患者查询模糊搜索")), "菜单_患者查询模糊搜索");
    菜单_姓名或手机号模糊搜索 =
        make_action(菜单_患者查询模糊搜索, "菜单_姓名或手机号模糊搜索", QStringLiteral("姓名或手机号模糊搜索"));
    菜单_病例号模糊搜索 = make_action(菜单_患者查询模糊搜索, "菜单_病例号模糊搜索", QStringLiteral("病例号模糊搜索"));
    // Only the two fuzzy-search items are checkable. Their marks are managed by the handlers
    // through the lambdas in connect_handlers.
    菜单_姓名或手机号模糊搜索->setCheckable(true);
    菜单_病例号模糊搜索->setCheckable(true);

    菜单_关于 = ui::named(menuBar()->addMenu(QStringLiteral("关于(&a)")), "菜单_关于");
    菜单_检查更新 = make_action(菜单_关于, "菜单_检查更新", QStringLiteral("检查更新"));
    菜单_官方网站 = make_action(菜单_关于, "菜单_官方网站", QStringLiteral("官方网站"));
    菜单_软件帮助 = make_action(菜单_关于, "菜单_软件帮助", QStringLiteral("软件帮助"));
    菜单_关于程序 = make_action(菜单_关于, "菜单_关于程序", QStringLiteral("关于程序"));

    // The patient list's own context menu, parented to the window and not shown in the menu bar.
    患者列表框菜单 = ui::named(new QMenu(this), "患者列表框菜单");
    菜单_复制患者姓名 = make_action(患者列表框菜单, "菜单_复制患者姓名", QStringLiteral("复制患者姓名"));
    菜单_复制患者手机号 = make_action(患者列表框菜单, "菜单_复制患者手机号", QStringLiteral("复制患者手机号"));
    菜单_复制患者病历号 = make_action(患者列表框菜单, "菜单_复制患者病历号", QStringLiteral("复制患者病历号"));
    菜单_复制全部个人信息 = make_action(患者列表框菜单, "菜单_复制全部个人信息", QStringLiteral("复制全部个人信息"));
}

void MainWindow::build_tray() {
    托盘菜单 = ui::named(new QMenu(this), "托盘菜单");
    托盘_新建病例 = make_action(托盘菜单, "托盘_新建病例", QStringLiteral("新建病例"));
    托盘_病例高级查询 = make_action(托盘菜单, "托盘_病例高级查询", QStringLiteral("病例高级查询"));
    托盘_显示隐藏主窗口 = make_action(托盘菜单, "托盘_显示隐藏主窗口", QStringLiteral("显示/隐藏主窗口"));
    托盘_官方网站 = make_action(托盘菜单, "托盘_官方网站", QStringLiteral("官方网站"));
    托盘_检查更新 = make_action(托盘菜单, "托盘_检查更新", QStringLiteral("检查更新"));
    托盘_关于 = make_action(托盘菜单, "托盘_关于", QStringLiteral("关于"));
    托盘_退出 = make_action(托盘菜单, "托盘_退出", QStringLiteral("退出"));

    托盘图标 = new QSystemTrayIcon(this);
    托盘图标->setObjectName(QStringLiteral("托盘图标"));
    // Popped up at the cursor on a right click (ui/tray_clicks.h).
    托盘图标->setContextMenu(托盘菜单);
}

void MainWindow::connect_handlers() {
    // Captures the member-function pointer, so one connect shape serves every action. The on and
    // clicked helpers differ only in the signal they connect.
    auto on = [this](QAction* action, void (MainWindow::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    auto clicked = [this](QPushButton* button, void (MainWindow::*handler)()) {
        connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    };

    clicked(按钮_搜索患者, &MainWindow::patient_search);
    clicked(按钮_新建病例, &MainWindow::open_new_case_window);
    clicked(按钮_刷新, &MainWindow::refresh_patient_list);
    clicked(按钮_病例高级查询, &MainWindow::open_advanced_query);
    clicked(按钮_增加病例记录, &MainWindow::add_case_record_for_selected_patient);
    clicked(按钮_修改患者基本信息, &MainWindow::modify_selected_patient);
    clicked(按钮_删除患者, &MainWindow::delete_patient);

    // Return in the search box runs the same search as the button.
    ui::on_key(编辑框_搜索, Qt::Key_Return, [this] { patient_search(); });
    // Return, double click, the menu key and a right click on the list lead to two handlers only:
    // opening the case view and showing the list menu.
    ui::on_key(列表框_患者信息, Qt::Key_Return, [this] { open_case_view_for_selected_patient(); });
    ui::on_key(列表框_患者信息, Qt::Key_Menu, [this] { show_patient_list_menu(); });
    connect(列表框_患者信息, &QAbstractItemView::doubleClicked, this,
            [this] { open_case_view_for_selected_patient(); });
    connect(列表框_患者信息, &QWidget::customContextMenuRequested, this, [this] { show_patient_list_menu(); });

    on(菜单_数据概览, &MainWindow::open_data_overview);
    on(菜单_打开病例数据目录, &MainWindow::open_case_data_folder_from_menu);
    on(菜单_打开快捷短语目录, &MainWindow::open_phrase_folder);
    on(菜单_诊所信息设置, &MainWindow::open_clinic_info_settings);
    on(菜单_快捷短语管理, &MainWindow::start_phrase_manager);
    on(菜单_数据备份还原设置, &MainWindow::open_backup_restore_settings);
    on(菜单_医师管理, &MainWindow::open_physician_management);
    on(菜单_打印内容设置, &MainWindow::open_print_content_settings);
    // The check marks belong to the handlers: the mark Qt toggled on the click
    // is put back before the handler reads it.
    connect(菜单_姓名或手机号模糊搜索, &QAction::triggered, this, [this](bool checked) {
        // triggered carries the state after Qt's toggle, so setting !checked undoes it. For
        // example, clicking an unchecked item arrives with checked true, is reset to false, and
        // the handler decides the final mark.
        菜单_姓名或手机号模糊搜索->setChecked(!checked);
        toggle_name_or_phone_fuzzy_search();
    });
    connect(菜单_病例号模糊搜索, &QAction::triggered, this, [this](bool checked) {
        菜单_病例号模糊搜索->setChecked(!checked);
        toggle_case_number_fuzzy_search();
    });
    on(菜单_检查更新, &MainWindow::check_for_update);
    on(菜单_官方网站, &MainWindow::open_home_page);
    on(菜单_软件帮助, &MainWindow::open_help_document);
    on(菜单_关于程序, &MainWindow::show_about_box);

    on(菜单_复制患者姓名, &MainWindow::copy_patient_name);
    on(菜单_复制患者手机号, &MainWindow::copy_patient_phone);
    on(菜单_复制患者病历号, &MainWindow::copy_patient_key);
    on(菜单_复制全部个人信息, &MainWindow::copy_patient_info);

    on(托盘_新建病例, &MainWindow::new_case_from_tray_menu);
    on(托盘_病例高级查询, &MainWindow::advanced_query_from_tray_menu);
    on(托盘_显示隐藏主窗口, &MainWindow::show_hide_from_tray_menu);
    on(托盘_官方网站, &MainWindow::open_home_page);
    on(托盘_检查更新, &MainWindow::check_for_update_from_tray_menu);
    on(托盘_关于, &MainWindow::about_from_tray_menu);
    on(托盘_退出, &MainWindow::exit_from_tray_menu);
    // Each release of the left button is a click of its own (a double click
    // toggles twice); the icon answers while a modal window is open too.
    ui::watch_tray_clicks(托盘图标, [this](ui::TrayClick click) { handle_tray_event(static_cast<int>(click)); });

    connect(时钟_添加医师, &QTimer::timeout, this, [this] { startup_checks(); });
    connect(时钟_更新, &QTimer::timeout, this, [this] { start_updater(); });

    // The client's event filter turns every resize of the client area into a relayout of its
    // anchored controls.
    client->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Relayout happens in addition to normal handling: the event is always passed on to the base
    // class.
    if (watched == client && event->type() == QEvent::Resize) relayout_main_window();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // closing_ makes any close event arriving during shutdown be ignored. A refused confirmation
    // also leaves the window open.
    if (closing_ || !confirm_main_window_close()) {
        event->ignore();
        return;
    }
    // Set before the timers stop and the shutdown starts, so re-entrant closes are refused from
    // this point on.
    closing_ = true;
    event->accept();
    // No timer armed before the close fires after it: the start-up checks
    // and the updater's start would run against the closed databases.
    时钟_添加医师->stop();
    时钟_更新->stop();
    // The window closes: its destroyed handler runs, then the message loop ends.
    hide();
    shut_down_main_window();
    // quit ends the message loop only after shut_down_main_window has returned.
    QCoreApplication::quit();
}

void MainWindow::setVisible(bool visible) {
    // Fits only on a change from hidden to shown, not on each setVisible(true) call while the
    // window is already visible.
    if (visible && !isVisible()) {
        // Where the window does not fit the screen, its client area scrolls,
        // shrinking no further than the anchoring lets its controls go.
        const auto [width, height] = main_window_layout().get_parent() == client
                                         ? main_window_layout().least_client_size()
                                         : std::pair<int, int>{client->width(), client->height()};
        ui::fit_to_screen(this, QSize(width, height));
    }
    QMainWindow::setVisible(visible);
}

int MainWindow::selected_patient_row() const { return ui::selected_row(列表框_患者信息); }

QString MainWindow::patient_cell(int row, int column) const { return patient_rows_->cell(row, column); }

QWidget* MainWindow::patient_list_control() { return 列表框_患者信息; }

// Returns the case-number cell (column 3) of the selected row.
QString MainWindow::selected_patient_key() const { return patient_cell(selected_patient_row(), 3); }

}  // namespace shell
