/*
 * Builds the page on which a radio and its connection are chosen and tried, and converts between
 * its widgets and a RadioSettings: setSettings fills them, settings reads them back. The choice of
 * radio and m_model decide, through showConnection, which connection page is current, and settings
 * reads only that page. Edits that alter the settings end in changed, which emits edited;
 * m_loading holds that back while the page fills itself. A test passes the settings and the
 * server's state to RadioTester, whose finished signal comes back through showResult.
 */
#include "RadioPage.h"

#include "CompactTable.h"
#include "HamlibModels.h"
#include "MessageLabel.h"
#include "ModelFilter.h"
#include "RadioTester.h"
#include "SerialPorts.h"
#include "ServerStatus.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace
{
// The values double as page indexes in m_connection, so buildConnection must insert the pages in
// this order.
enum ConnectionPage { kNoConnection, kSerial, kNetwork };
constexpr int kRigctldModel = 2; // hamlib's NET rigctl
constexpr int kRigctldPort = 4532;
constexpr int kShortestModelList = 4; // rows
const int kSpeeds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

QLabel* note(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

// Gives the widget back with its own type, so that creating, naming and storing it fit in one
// expression.
template <typename Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The letter marked with & moves the focus to buddy. QFormLayout sets this up itself for a field
// that is a widget, but not for one that is a layout, such as the port and control line rows.
QLabel* labelFor(const QString& text, QWidget* buddy)
{
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

// A choice between hamlib's own setting for the model and the given ones.
QComboBox* choices(const char* name, const QList<std::pair<QString, int>>& items)
{
    auto* box = named(new QComboBox, name);
    for (const auto& [text, value] : items)
        box->addItem(text, value);
    return box;
}

// findData gives -1 for a value the box does not hold; the first item is shown then, which in the
// boxes filled here stands for the model's own setting.
void showData(QComboBox* box, int value)
{
    box->setCurrentIndex(std::max(0, box->findData(value)));
}

bool isEnter(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}
} // namespace

RadioPage::RadioPage(const ServerStatus& server, const QString& serverProgram, QWidget* parent)
    : QWidget(parent), m_server(server), m_tester(new RadioTester(serverProgram, this)),
      m_models(new HamlibModels(this)), m_filter(new ModelFilter(this))
{
    // The order matters from here on: buildRadioChoice hands m_filter to the view, fillPorts needs
    // the widgets of buildConnection, and setSettings needs them all. Its call at the end also
    // brings the enabled states and the current connection page in line with the default settings.
    m_filter->setSourceModel(m_models);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(buildRadioChoice(), 1);
    auto* right = new QVBoxLayout;
    right->addWidget(buildConnection());
    right->addWidget(buildTest());
    right->addStretch(1);
    layout->addLayout(right, 1);
    fillPorts();
    connectEdits();
    setSettings(RadioSettings{});
}

RadioPage::~RadioPage() = default;

QWidget* RadioPage::buildRadioChoice()
{
    auto* box = new QGroupBox(QStringLiteral("Radio"));
    auto* layout = new QVBoxLayout(box);
    m_simulated = named(
        new QRadioButton(QStringLiteral("S&imulated transceiver (no radio needed)")), "simulated");
    m_hamlib = named(new QRadioButton(QStringLiteral("A radio that &hamlib drives:")), "hamlib");
    m_find = named(new QLineEdit, "find");
    m_find->setPlaceholderText(QStringLiteral("Find the model: 7300, ft-991, icom ..."));
    m_find->setClearButtonEnabled(true);
    m_find->installEventFilter(this);
    m_modelView = named(new CompactTable<QTableView>(kShortestModelList), "models");
    m_modelView->setModel(m_filter);
    m_modelView->installEventFilter(this);
    m_modelView->verticalHeader()->hide();
    // Comes after setModel, since the header has no sections to address before the view has a
    // model.
    m_modelView->horizontalHeader()->setSectionResizeMode(HamlibModels::Model,
                                                          QHeaderView::Stretch);
    m_chosen = new MessageLabel("chosenModel");
    m_rigctld =
        named(new QRadioButton(QStringLiteral(
                  "A radio behind ri&gctld (hamlib's NET rigctl), here or at a remote station")),
              "rigctld");
    // The shared parent, the group box, makes the three radio buttons exclude each other; moving
    // one to another parent would break that.
    layout->addWidget(m_simulated);
    layout->addWidget(m_hamlib);
    layout->addWidget(m_find);
    layout->addWidget(m_modelView, 1);
    layout->addWidget(m_chosen);
    layout->addWidget(m_rigctld);
    return box;
}

QWidget* RadioPage::buildTest()
{
    m_poll = named(new QSpinBox, "pollInterval");
    m_poll->setRange(20, 60000);
    m_poll->setSingleStep(50);
    m_poll->setSuffix(QStringLiteral(" ms"));
    m_test = named(new QPushButton(QStringLiteral("&Test")), "test");
    m_result = new MessageLabel("testResult");
    auto* area = new QWidget;
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(labelFor(QStringLiteral("&Poll interval:"), m_poll), 0, 0);
    grid->addWidget(m_poll, 0, 1);
    grid->setColumnStretch(2, 1);
    grid->addWidget(m_test, 0, 3);
    grid->addWidget(m_result, 1, 0, 1, 4);
    return area;
}

QWidget* RadioPage::buildConnection()
{
    auto* box = new QGroupBox(QStringLiteral("Connection"));
    auto* layout = new QVBoxLayout(box);
    m_connection = named(new QStackedWidget, "connection");
    m_connection->insertWidget(kNoConnection,
                               note(QStringLiteral("This radio needs no connection.")));
    m_connection->insertWidget(kSerial, buildSerialPage());
    m_connection->insertWidget(kNetwork, buildNetworkPage());
    layout->addWidget(m_connection);
    return box;
}

QWidget* RadioPage::buildSerialPage()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    form->setContentsMargins(0, 0, 0, 0);
    m_port = named(new QComboBox, "port");
    m_port->setEditable(true);
    // Enter in the edit field must not add the typed path to the list, which holds only the ports
    // found.
    m_port->setInsertPolicy(QComboBox::NoInsert);
    m_port->setMinimumContentsLength(24);
    // The width follows the 24 characters set above, not the items; the message fillPorts puts
    // into an empty list would otherwise widen the page.
    m_port->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* refresh = named(new QPushButton(QStringLiteral("Re&fresh")), "refresh");
    connect(refresh, &QPushButton::clicked, this, &RadioPage::fillPorts);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(m_port, 1);
    portRow->addWidget(refresh);
    m_device = new MessageLabel("device");
    m_speed = named(new QComboBox, "speed");
    using Hold = SerialLines::Hold;
    const QList<std::pair<QString, int>> holds{{QStringLiteral("not forced"), int(Hold::Model)},
                                               {QStringLiteral("held on"), int(Hold::On)},
                                               {QStringLiteral("held off"), int(Hold::Off)}};
    m_dtr = choices("dtr", holds);
    m_rts = choices("rts", holds);
    using Handshake = SerialLines::Handshake;
    // The first item has no text yet: showConnection names the chosen model's handshake there, and
    // relies on its being item 0.
    m_handshake =
        choices("handshake", {{QString(), int(Handshake::Model)},
                              {QStringLiteral("none"), int(Handshake::None)},
                              {QStringLiteral("XON/XOFF"), int(Handshake::XonXoff)},
                              {QStringLiteral("hardware (RTS/CTS)"), int(Handshake::Hardware)}});
    auto* lines = new QHBoxLayout;
    lines->addWidget(new QLabel(QStringLiteral("DTR")));
    lines->addWidget(m_dtr, 1);
    lines->addWidget(new QLabel(QStringLiteral("RTS")));
    lines->addWidget(m_rts, 1);
    m_civAddress = named(new QSpinBox, "civAddress");
    m_civAddress->setRange(0, 0xFF);
    m_civAddress->setDisplayIntegerBase(16);
    m_civAddress->setPrefix(QStringLiteral("0x"));
    // Shown in place of the minimum, so 0 means that no address is set and 0x00 cannot be entered
    // as one. A value of 148 shows as 0x94.
    m_civAddress->setSpecialValueText(QStringLiteral("the model's"));
    form->addRow(labelFor(QStringLiteral("Serial p&ort:"), m_port), portRow);
    form->addRow(QStringLiteral("Device:"), m_device);
    form->addRow(QStringLiteral("Sp&eed:"), m_speed);
    form->addRow(labelFor(QStringLiteral("Control &lines:"), m_dtr), lines);
    form->addRow(QStringLiteral("Han&dshake:"), m_handshake);
    form->addRow(QStringLiteral("&CI-V address:"), m_civAddress);
    return page;
}

QWidget* RadioPage::buildNetworkPage()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    form->setContentsMargins(0, 0, 0, 0);
    m_host = named(new QLineEdit, "host");
    m_host->setPlaceholderText(
        QStringLiteral("localhost, or the remote station's name or address"));
    m_networkPort = named(new QSpinBox, "networkPort");
    m_networkPort->setRange(1, 65535);
    form->addRow(QStringLiteral("H&ost:"), m_host);
    form->addRow(QStringLiteral("Port &number:"), m_networkPort);
    form->addRow(note(QStringLiteral("rigctld listens on port 4532 unless started with -t.")));
    return page;
}

void RadioPage::connectEdits()
{
    for (QRadioButton* button : {m_simulated, m_hamlib, m_rigctld})
        connect(button, &QRadioButton::toggled, this, [this](bool on) {
            // One choice toggles two buttons, the one going off and the one going on; only the
            // latter acts, so that a switch counts as one edit.
            if (!on)
                return;
            showConnection();
            changed();
        });
    connect(m_find, &QLineEdit::textChanged, m_filter, &ModelFilter::setText);
    connect(m_modelView, &QTableView::clicked, this, &RadioPage::chooseRow);
    connect(m_modelView, &QTableView::activated, this, &RadioPage::chooseRow);
    // Sent both for typed text and for a port picked from the list, so this one connection covers
    // the two ways.
    connect(m_port, &QComboBox::editTextChanged, this, [this] {
        showDevice();
        changed();
    });
    // Connected before changed on purpose: slots run in the order of connection, so RTS is already
    // enabled or disabled when a receiver of edited calls settings.
    connect(m_handshake, &QComboBox::currentIndexChanged, this, &RadioPage::showHandshake);
    for (QComboBox* box : {m_speed, m_dtr, m_rts, m_handshake})
        connect(box, &QComboBox::currentIndexChanged, this, &RadioPage::changed);
    for (QSpinBox* box : {m_civAddress, m_networkPort, m_poll})
        connect(box, &QSpinBox::valueChanged, this, &RadioPage::changed);
    connect(m_host, &QLineEdit::textChanged, this, &RadioPage::changed);
    connect(m_test, &QPushButton::clicked, this, &RadioPage::test);
    connect(m_tester, &RadioTester::finished, this, &RadioPage::showResult);
}

// Setting widgets from code sends the same signals as the user does; m_loading tells the two
// apart, so that loading settings or refreshing the ports does not count as an edit.
void RadioPage::changed()
{
    if (!m_loading)
        emit edited();
}

// Lets the keyboard go from the search field to a model without the mouse. Returning true keeps
// the key from the widget; keys not handled here go on to it as usual.
bool RadioPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    // Keys with Ctrl, Alt or Shift are left alone. The keypad modifier is let through because the
    // keypad's own Enter carries it.
    if (key.modifiers() & ~Qt::KeypadModifier)
        return false;
    // Moving through the table only selects a row. Space chooses it, as a click or an activation
    // does.
    if (watched == m_modelView && key.key() == Qt::Key_Space) {
        chooseRow(m_modelView->currentIndex());
        return true;
    }
    if (watched != m_find || m_filter->rowCount() == 0)
        return false;
    if (key.key() == Qt::Key_Down) {
        m_modelView->setFocus(Qt::TabFocusReason);
        m_modelView->setCurrentIndex(m_filter->index(0, 0));
        return true;
    }
    // Enter chooses only when the filter leaves a single model; with several matches it would be a
    // guess, and the key goes on to the field.
    if (isEnter(key) && m_filter->rowCount() == 1) {
        chooseRow(m_filter->index(0, 0));
        return true;
    }
    return false;
}

RadioPage::Choice RadioPage::choice() const
{
    if (m_hamlib->isChecked())
        return Choice::Hamlib;
    return m_rigctld->isChecked() ? Choice::Rigctld : Choice::Simulated;
}

RadioSettings RadioPage::settings() const
{
    RadioSettings settings;
    settings.pollMs = m_poll->value();
    // The page has no widget for the seed; it is carried from setSettings to here so that saving
    // does not lose it.
    settings.seed = m_seed;
    // A simulated radio takes the poll interval and the seed only; the other fields keep the
    // defaults of RadioSettings.
    if (choice() == Choice::Simulated)
        return settings;
    settings.kind = RadioSettings::Kind::Hamlib;
    // m_model outlives a switch to another choice, so the model picked earlier is there again when
    // the user returns to hamlib's list.
    settings.model = choice() == Choice::Rigctld ? kRigctldModel : m_model;
    if (m_connection->currentIndex() == kNetwork) {
        settings.device = networkDevice();
    } else if (m_connection->currentIndex() == kSerial) {
        settings.device = serialDevice();
        settings.speed = m_speed->currentData().toInt();
        // A disabled field may still show a value from an earlier model. It is left out here: 0
        // for the address, and no forced level for RTS while the handshake drives it.
        settings.civAddress = m_civAddress->isEnabled() ? m_civAddress->value() : 0;
        settings.lines.dtr = SerialLines::Hold(m_dtr->currentData().toInt());
        settings.lines.rts = m_rts->isEnabled() ? SerialLines::Hold(m_rts->currentData().toInt())
                                                : SerialLines::Hold::Model;
        settings.lines.handshake = SerialLines::Handshake(m_handshake->currentData().toInt());
    }
    return settings;
}

void RadioPage::setSettings(const RadioSettings& settings)
{
    // Set back to its former value on leaving, so a nested call such as fillPorts within a load
    // would not end the loading early.
    const QScopedValueRollback loading(m_loading, true);
    m_seed = settings.seed;
    m_poll->setValue(settings.pollMs);
    const bool hamlib = settings.kind == RadioSettings::Kind::Hamlib;
    // Model 2 is always shown as the rigctld choice, even if it was picked in hamlib's list before
    // it was saved.
    const bool rigctld = hamlib && settings.model == kRigctldModel;
    // Comes before the button is checked, because checking it runs showConnection, which looks at
    // m_model.
    if (hamlib && !rigctld)
        showModel(settings.model);
    (rigctld ? m_rigctld : hamlib ? m_hamlib : m_simulated)->setChecked(true);
    // Called even though the buttons call it too: a button that was already checked sends no
    // signal, while the model may have changed. The page index read next depends on it.
    showConnection();
    const int page = m_connection->currentIndex();
    // The device text belongs to one kind of connection only; the other page is cleared, so that a
    // serial path never turns up as a host name.
    m_port->setEditText(page == kSerial ? settings.device : QString());
    setNetworkDevice(page == kNetwork ? settings.device : QString());
    const int row = m_models->rowOf(m_model);
    if (row >= 0)
        fillSpeeds(m_models->at(row).slowest, m_models->at(row).fastest, settings.speed);
    m_civAddress->setValue(settings.civAddress);
    showData(m_dtr, int(settings.lines.dtr));
    showData(m_rts, int(settings.lines.rts));
    showData(m_handshake, int(settings.lines.handshake));
}

// Empty when the settings can be used. A model number this hamlib does not know passes, since only
// a number of 0 or less counts as not chosen.
QString RadioPage::problem() const
{
    if (choice() == Choice::Hamlib && m_model <= 0)
        return QStringLiteral("Choose the radio's model in hamlib's list.");
    return QString();
}

void RadioPage::chooseRow(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // index is a row of the filter, not of m_models, and may lie in any column, so the number is
    // read from the Number column of the same row.
    const int number = m_filter->index(index.row(), HamlibModels::Number).data().toInt();
    // A double click can arrive both as clicked and as activated; the second finds the model
    // already chosen and is not reported as another edit.
    if (number == m_model)
        return;
    chooseModel(number);
    showConnection();
    changed();
}

// Records the number and updates the bold row and the text below the list, but not the connection:
// callers run showConnection afterwards.
void RadioPage::chooseModel(int number)
{
    m_model = number;
    m_models->setChosen(number);
    const int row = m_models->rowOf(number);
    if (row < 0) {
        m_chosen->setText(
            QStringLiteral("Chosen: hamlib model %1, which this hamlib does not know").arg(number));
        return;
    }
    const HamlibModels::Info& info = m_models->at(row);
    m_chosen->setText(QStringLiteral("Chosen: %1 %2 (hamlib model %3, %4)")
                          .arg(info.maker, info.name)
                          .arg(info.number)
                          .arg(info.status));
}

void RadioPage::showModel(int number)
{
    chooseModel(number);
    const int row = m_models->rowOf(number);
    if (row < 0) {
        m_modelView->clearSelection();
        return;
    }
    QModelIndex index = m_filter->mapFromSource(m_models->index(row, 0));
    // The filter hides the chosen model. Clearing the search text resets the filter at once
    // through the textChanged connection, after which the row can be mapped.
    if (!index.isValid()) {
        m_find->clear();
        index = m_filter->mapFromSource(m_models->index(row, 0));
    }
    m_modelView->setCurrentIndex(index);
    m_modelView->scrollTo(index);
}

void RadioPage::showConnection()
{
    const bool hamlib = choice() == Choice::Hamlib;
    m_find->setEnabled(hamlib);
    m_modelView->setEnabled(hamlib);
    m_chosen->setEnabled(hamlib);
    if (choice() != Choice::Hamlib) {
        m_connection->setCurrentIndex(choice() == Choice::Rigctld ? kNetwork : kNoConnection);
        return;
    }
    const int row = m_models->rowOf(m_model);
    // An unknown model gets the serial page, so that its stored device can still be seen and
    // edited; Port::Other ends up there too.
    const HamlibModels::Port port = row < 0 ? HamlibModels::Port::Serial : m_models->at(row).port;
    if (port == HamlibModels::Port::None)
        m_connection->setCurrentIndex(kNoConnection);
    else
        m_connection->setCurrentIndex(port == HamlibModels::Port::Network ? kNetwork : kSerial);
    if (row < 0)
        return;
    const HamlibModels::Info& info = m_models->at(row);
    // The speed now selected is passed on as the one to keep, so that changing the model does not
    // reset it.
    fillSpeeds(info.slowest, info.fastest, m_speed->currentData().toInt());
    m_civAddress->setEnabled(info.hasCivAddress);
    const int own = m_handshake->findData(int(info.handshake));
    // Item 0 then reads, for instance, "the model's (none)". The name comes from the box's own
    // item for that handshake, so the two wordings cannot drift apart.
    m_handshake->setItemText(0, QStringLiteral("the model's (%1)").arg(m_handshake->itemText(own)));
    showHandshake();
}

// Lists the speeds from slowest to fastest, where 0 leaves that end open, and selects keep. Limits
// of 4800 and 19200 give 4800, 9600 and 19200 after the model's own entry, whose value is 0.
void RadioPage::fillSpeeds(int slowest, int fastest, int keep)
{
    // Clearing and refilling would otherwise report each passing selection as an edit by the user.
    const QSignalBlocker quiet(m_speed);
    m_speed->clear();
    // Hamlib takes the fastest speed the model knows unless told otherwise.
    m_speed->addItem(fastest > 0 ? QStringLiteral("%1 (the model's)").arg(fastest)
                                 : QStringLiteral("the model's"),
                     0);
    for (int speed : kSpeeds) {
        if ((slowest == 0 || speed >= slowest) && (fastest == 0 || speed <= fastest))
            m_speed->addItem(QString::number(speed), speed);
    }
    // A speed outside the model's range, such as 38400 with the limits above, is added at the end
    // instead of being replaced, so a stored setting survives being shown.
    if (m_speed->findData(keep) < 0)
        m_speed->addItem(QString::number(keep), keep);
    m_speed->setCurrentIndex(m_speed->findData(keep));
}

void RadioPage::fillPorts()
{
    const QScopedValueRollback loading(m_loading, true);
    // Kept aside because clearing and refilling the box overwrites the edit text; what was typed
    // or loaded must survive a refresh, even if that port is absent now.
    const QString current = m_port->currentText();
    m_port->clear();
    const QList<SerialPorts::Port> ports = SerialPorts::present();
    for (const SerialPorts::Port& port : ports) {
        m_port->addItem(port.path);
        m_port->setItemData(m_port->count() - 1, port.device, Qt::ToolTipRole);
    }
    if (ports.isEmpty()) {
        // Said in the list itself, where the user looks for the port.
        m_port->addItem(QStringLiteral("No serial port found: plug in the radio's cable, switch "
                                       "the radio on and press Refresh"));
        // Disabled, so that the message can be read but not picked as if it were a port.
        qobject_cast<QStandardItemModel*>(m_port->model())->item(0)->setEnabled(false);
    }
    m_port->lineEdit()->setPlaceholderText(
        ports.isEmpty() ? QStringLiteral("no serial port found; type the port's path")
                        : QStringLiteral("choose the port, or type its path"));
    m_port->setEditText(current);
    // Needed besides the edit signal: the constructor fills the ports before that is connected,
    // and the same path may now lead to a device that has just come or gone.
    showDevice();
}

void RadioPage::showDevice()
{
    const QString device = SerialPorts::deviceOf(serialDevice());
    if (serialDevice().isEmpty())
        m_device->setText(QStringLiteral("hamlib's default for the model"));
    else
        m_device->setText(device.isEmpty() ? QStringLiteral("not present now") : device);
}

void RadioPage::showHandshake()
{
    // With the hardware handshake the port drives RTS itself.
    const int row = m_models->rowOf(m_model);
    // "The model's" is resolved to the handshake hamlib gives for the model, so RTS is locked for
    // a model with hardware handshake even when nothing was chosen. For an unknown model it stays
    // unresolved and RTS can be set.
    auto handshake = SerialLines::Handshake(m_handshake->currentData().toInt());
    if (handshake == SerialLines::Handshake::Model && row >= 0)
        handshake = m_models->at(row).handshake;
    const bool hardware = handshake == SerialLines::Handshake::Hardware;
    m_rts->setEnabled(!hardware);
    m_rts->setToolTip(hardware ? QStringLiteral("The hardware handshake drives RTS.") : QString());
}

QString RadioPage::serialDevice() const
{
    return m_port->currentText().trimmed();
}

QString RadioPage::networkDevice() const
{
    QString host = m_host->text().trimmed();
    if (host.isEmpty())
        host = QStringLiteral("localhost");
    // A colon in the host means an IPv6 address, which needs brackets to set it off from the port:
    // ::1 with port 4532 becomes [::1]:4532.
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return host + QLatin1Char(':') + QString::number(m_networkPort->value());
}

void RadioPage::setNetworkDevice(const QString& device)
{
    // Takes apart what networkDevice builds. The last colon separates the port, so [::1]:4532
    // gives ::1 and 4532; a text without a colon is all host and gets port 4532.
    const qsizetype colon = device.lastIndexOf(QLatin1Char(':'));
    bool hasPort = false;
    const int port = colon < 0 ? 0 : device.mid(colon + 1).toInt(&hasPort);
    QString host = hasPort ? device.left(colon) : device;
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    m_host->setText(host);
    m_networkPort->setValue(hasPort ? port : kRigctldPort);
}

void RadioPage::test()
{
    if (!problem().isEmpty()) {
        // Goes the way of a finished test, so receivers of tested hear of this failure too.
        showResult({false, problem()});
        return;
    }
    check(settings());
}

// Starts a test of settings, which need not be the ones on the page, and tells whether it started:
// false while another is running. The outcome arrives later in showResult, which enables the
// button again.
bool RadioPage::check(const RadioSettings& settings)
{
    if (m_tester->isBusy())
        return false;
    m_test->setEnabled(false);
    const ServerStatus::Snapshot& server = m_server.current();
    // The longer wait is announced only when the server runs, has no answer from its own radio and
    // uses the same port as these settings.
    const bool waitsForServer =
        server.running && !server.answers && RadioTester::samePort(settings, server.device);
    // Shown before the test starts, so that the note cannot overwrite a result.
    m_result->showNote(waitsForServer
                           ? QStringLiteral("Testing the radio ... civ-commander first waits for "
                                            "its own radio on this port, which does not answer; "
                                            "this can take up to %1 s.")
                                 .arg(RadioCheck::serverLimitMs / 1000)
                           : QStringLiteral("Testing the radio ..."));
    m_tester->test(settings, server);
    return true;
}

void RadioPage::showResult(const RadioCheck::Result& result)
{
    m_test->setEnabled(true);
    m_result->showOutcome(result.ok, result.ok ? QStringLiteral("The radio answers: ") + result.text
                                               : result.text);
    emit tested(result);
}
