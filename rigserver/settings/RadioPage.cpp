#include "RadioPage.h"

#include "HamlibModels.h"
#include "MessageLabel.h"
#include "ModelFilter.h"
#include "RadioTester.h"
#include "SerialPorts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace
{
enum ConnectionPage { kNoConnection, kSerial, kNetwork };
constexpr int kRigctldModel = 2; // hamlib's NET rigctl
constexpr int kRigctldPort = 4532;
const int kSpeeds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

QLabel* note(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

template <typename Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}
} // namespace

RadioPage::RadioPage(const ServerStatus& server, const QString& serverProgram, QWidget* parent)
    : QWidget(parent), m_server(server), m_tester(new RadioTester(serverProgram, this)),
      m_models(new HamlibModels(this)), m_filter(new ModelFilter(this))
{
    m_filter->setSourceModel(m_models);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildRadioChoice(), 1);
    layout->addWidget(buildConnection());
    layout->addWidget(buildTest());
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
        new QRadioButton(QStringLiteral("&Simulated transceiver (no radio needed)")), "simulated");
    m_hamlib = named(new QRadioButton(QStringLiteral("A radio that &hamlib drives:")), "hamlib");
    m_find = named(new QLineEdit, "find");
    m_find->setPlaceholderText(QStringLiteral("Find the model: 7300, ft-991, icom ..."));
    m_find->setClearButtonEnabled(true);
    m_modelView = named(new QTableView, "models");
    m_modelView->setModel(m_filter);
    m_modelView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_modelView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_modelView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_modelView->verticalHeader()->hide();
    m_modelView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_modelView->verticalHeader()->setDefaultSectionSize(m_modelView->fontMetrics().height() + 6);
    m_modelView->setWordWrap(false);
    m_modelView->setMinimumHeight(7 * (m_modelView->fontMetrics().height() + 6));
    m_modelView->horizontalHeader()->setSectionResizeMode(HamlibModels::Model,
                                                          QHeaderView::Stretch);
    m_chosen = new MessageLabel("chosenModel");
    m_rigctld =
        named(new QRadioButton(QStringLiteral(
                  "A radio behind &rigctld (hamlib's NET rigctl), here or at a remote station")),
              "rigctld");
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
    auto* pollLabel = new QLabel(QStringLiteral("&Poll interval:"));
    pollLabel->setBuddy(m_poll);
    m_test = named(new QPushButton(QStringLiteral("&Test")), "test");
    m_result = new MessageLabel("testResult");
    auto* area = new QWidget;
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(pollLabel, 0, 0);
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
    m_port = named(new QComboBox, "port");
    m_port->setEditable(true);
    m_port->setInsertPolicy(QComboBox::NoInsert);
    m_port->setMinimumContentsLength(40);
    m_port->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* refresh = new QPushButton(QStringLiteral("Re&fresh"));
    connect(refresh, &QPushButton::clicked, this, &RadioPage::fillPorts);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(m_port, 1);
    portRow->addWidget(refresh);
    m_device = new MessageLabel("device");
    m_speed = named(new QComboBox, "speed");
    m_civAddress = named(new QSpinBox, "civAddress");
    m_civAddress->setRange(0, 0xFF);
    m_civAddress->setDisplayIntegerBase(16);
    m_civAddress->setPrefix(QStringLiteral("0x"));
    m_civAddress->setSpecialValueText(QStringLiteral("the model's"));
    form->addRow(QStringLiteral("Serial p&ort:"), portRow);
    form->addRow(QStringLiteral("Device:"), m_device);
    form->addRow(QStringLiteral("Sp&eed:"), m_speed);
    form->addRow(QStringLiteral("&CI-V address:"), m_civAddress);
    return page;
}

QWidget* RadioPage::buildNetworkPage()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    m_host = named(new QLineEdit, "host");
    m_host->setPlaceholderText(
        QStringLiteral("localhost, or the remote station's name or address"));
    m_networkPort = named(new QSpinBox, "networkPort");
    m_networkPort->setRange(1, 65535);
    form->addRow(QStringLiteral("H&ost:"), m_host);
    form->addRow(QStringLiteral("Po&rt:"), m_networkPort);
    form->addRow(note(QStringLiteral("rigctld listens on port 4532 unless started with -t.")));
    return page;
}

void RadioPage::connectEdits()
{
    for (QRadioButton* button : {m_simulated, m_hamlib, m_rigctld})
        connect(button, &QRadioButton::toggled, this, [this](bool on) {
            if (!on)
                return;
            showConnection();
            emit edited();
        });
    connect(m_find, &QLineEdit::textChanged, m_filter, &ModelFilter::setText);
    connect(m_modelView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &RadioPage::takeSelectedModel);
    connect(m_port, &QComboBox::editTextChanged, this, [this] {
        showDevice();
        emit edited();
    });
    connect(m_speed, &QComboBox::currentIndexChanged, this, &RadioPage::edited);
    connect(m_civAddress, &QSpinBox::valueChanged, this, &RadioPage::edited);
    connect(m_host, &QLineEdit::textChanged, this, &RadioPage::edited);
    connect(m_networkPort, &QSpinBox::valueChanged, this, &RadioPage::edited);
    connect(m_poll, &QSpinBox::valueChanged, this, &RadioPage::edited);
    connect(m_test, &QPushButton::clicked, this, &RadioPage::test);
    connect(m_tester, &RadioTester::finished, this, &RadioPage::showResult);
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
    settings.seed = m_seed;
    if (choice() == Choice::Simulated)
        return settings;
    settings.kind = RadioSettings::Kind::Hamlib;
    settings.model = choice() == Choice::Rigctld ? kRigctldModel : m_model;
    if (m_connection->currentIndex() == kNetwork) {
        settings.device = networkDevice();
    } else if (m_connection->currentIndex() == kSerial) {
        settings.device = serialDevice();
        settings.speed = m_speed->currentData().toInt();
        settings.civAddress = m_civAddress->isEnabled() ? m_civAddress->value() : 0;
    }
    return settings;
}

void RadioPage::setSettings(const RadioSettings& settings)
{
    m_seed = settings.seed;
    m_poll->setValue(settings.pollMs);
    const bool hamlib = settings.kind == RadioSettings::Kind::Hamlib;
    const bool rigctld = hamlib && settings.model == kRigctldModel;
    if (hamlib && !rigctld)
        selectModel(settings.model);
    (rigctld ? m_rigctld : hamlib ? m_hamlib : m_simulated)->setChecked(true);
    m_port->setEditText(hamlib ? settings.device : QString());
    setNetworkDevice(hamlib ? settings.device : QString());
    showConnection();
    const int row = m_models->rowOf(m_model);
    if (row >= 0)
        fillSpeeds(m_models->at(row).slowest, m_models->at(row).fastest, settings.speed);
    m_civAddress->setValue(settings.civAddress);
}

QString RadioPage::problem() const
{
    if (choice() == Choice::Hamlib && m_model <= 0)
        return QStringLiteral("Choose the radio's model in hamlib's list.");
    return QString();
}

void RadioPage::selectModel(int number)
{
    m_model = number;
    const int row = m_models->rowOf(number);
    if (row < 0) {
        m_modelView->clearSelection();
        m_chosen->setText(
            QStringLiteral("Chosen: hamlib model %1, which this hamlib does not know").arg(number));
        return;
    }
    QModelIndex index = m_filter->mapFromSource(m_models->index(row, 0));
    if (!index.isValid()) {
        m_find->clear();
        index = m_filter->mapFromSource(m_models->index(row, 0));
    }
    m_modelView->selectRow(index.row());
    m_modelView->scrollTo(index);
}

void RadioPage::takeSelectedModel()
{
    const QModelIndexList rows = m_modelView->selectionModel()->selectedRows(HamlibModels::Number);
    // A model hidden by the filter stays chosen.
    if (rows.isEmpty())
        return;
    m_model = rows.first().data().toInt();
    const HamlibModels::Info& info = m_models->at(m_models->rowOf(m_model));
    m_chosen->setText(QStringLiteral("Chosen: %1 %2 (hamlib model %3, %4)")
                          .arg(info.maker, info.name)
                          .arg(info.number)
                          .arg(info.status));
    if (m_hamlib->isChecked())
        showConnection();
    emit edited();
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
    const HamlibModels::Port port = row < 0 ? HamlibModels::Port::Serial : m_models->at(row).port;
    if (port == HamlibModels::Port::None)
        m_connection->setCurrentIndex(kNoConnection);
    else
        m_connection->setCurrentIndex(port == HamlibModels::Port::Network ? kNetwork : kSerial);
    if (row < 0)
        return;
    const HamlibModels::Info& info = m_models->at(row);
    fillSpeeds(info.slowest, info.fastest, m_speed->currentData().toInt());
    m_civAddress->setEnabled(info.hasCivAddress);
}

void RadioPage::fillSpeeds(int slowest, int fastest, int keep)
{
    m_speed->clear();
    m_speed->addItem(QStringLiteral("the model's"), 0);
    for (int speed : kSpeeds) {
        if ((slowest == 0 || speed >= slowest) && (fastest == 0 || speed <= fastest))
            m_speed->addItem(QString::number(speed), speed);
    }
    if (m_speed->findData(keep) < 0)
        m_speed->addItem(QString::number(keep), keep);
    m_speed->setCurrentIndex(m_speed->findData(keep));
}

void RadioPage::fillPorts()
{
    const QString current = m_port->currentText();
    m_port->clear();
    for (const SerialPorts::Port& port : SerialPorts::present()) {
        m_port->addItem(port.path);
        m_port->setItemData(m_port->count() - 1, port.device, Qt::ToolTipRole);
    }
    m_port->setEditText(current);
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

QString RadioPage::serialDevice() const
{
    return m_port->currentText().trimmed();
}

QString RadioPage::networkDevice() const
{
    QString host = m_host->text().trimmed();
    if (host.isEmpty())
        host = QStringLiteral("localhost");
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return host + QLatin1Char(':') + QString::number(m_networkPort->value());
}

void RadioPage::setNetworkDevice(const QString& device)
{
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
    if (m_tester->isBusy())
        return;
    if (!problem().isEmpty()) {
        showResult({false, problem()});
        return;
    }
    m_test->setEnabled(false);
    m_result->showNote(QStringLiteral("Testing the radio ..."));
    m_tester->test(settings(), m_server.current());
}

void RadioPage::showResult(const RadioCheck::Result& result)
{
    m_test->setEnabled(true);
    m_result->showOutcome(result.ok, result.ok ? QStringLiteral("The radio answers: ") + result.text
                                               : result.text);
    emit tested(result);
}
