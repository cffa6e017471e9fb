/*
 * Edits whether, and at which address and port, the radio is shared with other programs, and shows
 * beside it what the server does now. Every edit passes through changed(), which updates the
 * fields and warnings and emits edited() unless the page is being filled. Every new server status
 * redraws the state and the warnings too, since whether a port is free for the server depends on
 * what it serves already. Warnings only inform; problem() alone gives a reason not to save.
 */
#include "SharingPage.h"

#include "MessageLabel.h"
#include "RigctlServer.h"
#include "ServerStatus.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTcpServer>
#include <QVBoxLayout>

namespace
{
// Starts every status value of a server that does not listen; what follows is "off" or the reason.
const QLatin1String kNotServing("not serving: ");

QLabel* note(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

// The port that the server's status line says it listens on; 0 when it does not listen.
int servedPort(const QString& rigctl)
{
    return rigctl.startsWith(kNotServing) ? 0 : rigctl.section(QLatin1Char(':'), -1).toInt();
}
} // namespace

SharingPage::SharingPage(const ServerStatus& server, QWidget* parent)
    : QWidget(parent), m_server(server),
      m_enabled(new QCheckBox(QStringLiteral(
          "Ser&ve the radio to other programs through hamlib's network protocol (rigctld's)"))),
      m_address(new QLineEdit), m_port(new QSpinBox), m_warning(new MessageLabel("rigctlWarning")),
      m_state(new MessageLabel("rigctlState")), m_clients(new MessageLabel("rigctlClients"))
{
    m_enabled->setObjectName(QStringLiteral("rigctlEnabled"));
    m_address->setObjectName(QStringLiteral("rigctlAddress"));
    m_address->setPlaceholderText(QStringLiteral("127.0.0.1: this computer only"));
    m_port->setObjectName(QStringLiteral("rigctlPort"));
    m_port->setRange(0, 65535);
    // Qt shows this text in place of the lowest value, here port 0.
    m_port->setSpecialValueText(QStringLiteral("any free port"));

    auto* settings = new QGroupBox(QStringLiteral("Sharing the radio"));
    auto* form = new QFormLayout(settings);
    // Room for an IPv6 address; a port needs little.
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    m_address->setMinimumWidth(40 * m_address->fontMetrics().averageCharWidth());
    form->addRow(m_enabled);
    form->addRow(QStringLiteral("A&ddress:"), m_address);
    form->addRow(QStringLiteral("&Port:"), m_port);
    form->addRow(m_warning);
    form->addRow(note(QStringLiteral(
        "WSJT-X, JTDX, fldigi, loggers and Gpredict reach the radio through civ-commander "
        "beside Vandrel: choose the radio \"Hamlib NET rigctl\" (hamlib model 2) there, with "
        "this address and port (its defaults are localhost and 4532). Stop a rigctld of your own "
        "first: it holds the port, and maybe the radio.")));
    auto* now = new QGroupBox(QStringLiteral("Now"));
    auto* nowForm = new QFormLayout(now);
    nowForm->addRow(QStringLiteral("civ-commander:"), m_state);
    nowForm->addRow(QStringLiteral("Programs connected:"), m_clients);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(settings);
    layout->addWidget(now);
    layout->addStretch(1);

    connect(m_enabled, &QCheckBox::toggled, this, &SharingPage::changed);
    connect(m_address, &QLineEdit::textChanged, this, &SharingPage::changed);
    connect(m_port, &QSpinBox::valueChanged, this, &SharingPage::changed);
    connect(&m_server, &ServerStatus::changed, this, [this] {
        showServer();
        showWarnings();
    });
    // Comes after the connections and puts the page in a consistent state: fields enabled or not,
    // warnings shown or hidden.
    setSettings(RigctlSettings{});
    showServer();
}

RigctlSettings SharingPage::settings() const
{
    // Trimmed, so that a space pasted with the address neither spoils it nor counts as a change.
    return {m_enabled->isChecked(), m_address->text().trimmed(), m_port->value()};
}

void SharingPage::setSettings(const RigctlSettings& settings)
{
    // Each setter below can run changed() through its signal. The flag keeps these runs from being
    // told as the user's edits, and is restored on leaving the function.
    const QScopedValueRollback loading(m_loading, true);
    m_enabled->setChecked(settings.enabled);
    m_address->setText(settings.address);
    m_port->setValue(settings.port);
    // Called outright as well, because a widget that already holds the value sends no signal.
    changed();
}

// Only a literal IP address passes. QHostAddress looks up no names, so "localhost" is refused.
QString SharingPage::problem() const
{
    // The server refuses the whole file for a bad address, also while sharing is off.
    if (QHostAddress(settings().address).isNull())
        return QStringLiteral("the address for other programs must be an IP address, such as "
                              "127.0.0.1 (this computer only)");
    return QString();
}

void SharingPage::changed()
{
    // Disabled fields keep their values, so settings() still returns the address and port while
    // sharing is off.
    m_address->setEnabled(m_enabled->isChecked());
    m_port->setEnabled(m_enabled->isChecked());
    showWarnings();
    if (!m_loading)
        emit edited();
}

void SharingPage::showServer()
{
    const ServerStatus::Snapshot& now = m_server.current();
    // An empty rigctl value from a running server means that it does not know the protocol, which
    // is told apart from a server that is not running.
    if (!now.running || now.rigctl.isEmpty()) {
        m_state->showNote(now.running ? QStringLiteral("does not serve the protocol")
                                      : QStringLiteral("not running"));
        m_clients->showNote(QStringLiteral("-"));
        return;
    }
    // Being off is a choice, so it is shown as a plain note and not as a failure.
    if (now.rigctl == kNotServing + QLatin1String("off"))
        m_state->showNote(QStringLiteral("off"));
    else if (now.rigctl.startsWith(kNotServing))
        m_state->showOutcome(false, now.rigctl);
    else
        m_state->showOutcome(true, QStringLiteral("serving on ") + now.rigctl);
    m_clients->showNote(now.rigctlClients.isEmpty() ? QStringLiteral("none")
                                                    : now.rigctlClients.join(QLatin1Char('\n')));
}

void SharingPage::showWarnings()
{
    QStringList warnings;
    const RigctlSettings wanted = settings();
    const QHostAddress address(wanted.address);
    if (wanted.enabled && !address.isNull() && !address.isLoopback())
        warnings.append(QStringLiteral("Beyond this computer: the protocol has no "
                                       "authentication, anyone who reaches %1 can key the "
                                       "transmitter.")
                            .arg(wanted.address));
    if (const QString taken = portTaken(); !taken.isEmpty())
        warnings.append(QStringLiteral("civ-commander cannot listen there: ") + taken);
    m_warning->showOutcome(false, warnings.join(QLatin1Char('\n')));
    m_warning->setVisible(!warnings.isEmpty());
}

// Says why the chosen port cannot be used, or nothing when it can, when sharing is off, or when
// there is nothing definite to try: a bad address, or port 0, which lets the system choose.
QString SharingPage::portTaken() const
{
    const RigctlSettings wanted = settings();
    const QHostAddress address(wanted.address);
    if (!wanted.enabled || address.isNull() || wanted.port == 0)
        return QString();
    // The server's own port, or one it has spoken of already.
    const ServerStatus::Snapshot& now = m_server.current();
    const QString endpoint = RigctlServer::endpoint(address, quint16(wanted.port));
    if (now.running && (now.rigctl.startsWith(kNotServing + endpoint + QLatin1Char(':')) ||
                        servedPort(now.rigctl) == wanted.port))
        return QString();
    // Tried as the server would: it cannot listen where this cannot.
    QTcpServer probe;
    // A successful probe gives the port up at once, as the local QTcpServer closes when the
    // function returns.
    if (probe.listen(address, quint16(wanted.port)))
        return QString();
    // The probe is passed on while it still holds the error of its failed listen().
    return RigctlServer::listenProblem(probe, address, quint16(wanted.port));
}
