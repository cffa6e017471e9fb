/*
 * Accepts local connections of the same user, reads requests line by line and answers each with a
 * line of JSON. A request is looked up in a command table, which checks the number of arguments
 * and names the handler. Some handlers answer at once from the server's state; those that need the
 * radio hand work to the hub, and the answer follows when that work reports back. For this the
 * reply travels along as a callback that tolerates a client gone in the meantime. The requester is
 * noted before each dispatch, and the work built by the handler takes it from there.
 */
#include "ControlServer.h"

#include "AnsiCodec.h"
#include "ClientPrograms.h"
#include "CommanderError.h"
#include "CommanderOptions.h"
#include "CommanderServer.h"
#include "ControlRequest.h"
#include "DdeSocketPath.h"
#include "Excerpt.h"
#include "HamlibRadio.h"
#include "Log.h"
#include "PeerCredentials.h"
#include "RadioCheck.h"
#include "RigHub.h"
#include "RigctlServer.h"
#include "ServiceNames.h"
#include "SimulatedRadio.h"
#include "StepParser.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <unistd.h>

namespace
{
// Accepts a number only in the form in which it would be printed. toInt() alone would also take
// "+5" or "007"; comparing with the printed value turns these away, as it does "-0", which prints
// as "0".
std::optional<int> strictInt(const QString& text, int lowest, int highest)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < lowest || value > highest || text != QString::number(value))
        return std::nullopt;
    return value;
}
} // namespace

// Each row holds the name, the least and most arguments, the usage text and the handler. The usage
// text serves both the help command and the answer to a wrong number of arguments, so a new
// command needs only its row and its handler. The table is static because the returned span merely
// points into it.
std::span<const ControlServer::Command> ControlServer::commands()
{
    static const Command table[] = {
        {"help", 0, 0, "help: list the commands", &ControlServer::help},
        {"freq", 1, 1, "freq HZ: tune the radio", &ControlServer::freq},
        {"mode", 1, 2,
         "mode MODE [PASSBAND]: set the radio's mode (USB, LSB, CW, FM, AM, RTTY, ...)",
         &ControlServer::mode},
        {"smeter", 1, 1,
         "smeter DB|fade: hold the simulated S-meter at DB over S9 (S0 -54, S9 0), or let it "
         "fade again",
         &ControlServer::smeter},
        {"power", 1, 1, "power on|off: switch the simulated transceiver on or off",
         &ControlServer::power},
        {"knob", 1, 2,
         "knob HZ MS|hold: turn the simulated transceiver's knob by HZ every MS ms by itself, "
         "or hold it",
         &ControlServer::knob},
        {"bus", 0, 0, "bus: show how the server has used the radio's bus", &ControlServer::bus},
        {"item", 3, 3, "item TOPIC ITEM TEXT: set an item's value (until the radio changes it)",
         &ControlServer::item},
        {"value", 2, 2, "value TOPIC ITEM: show an item's value", &ControlServer::value},
        {"conversations", 0, 0, "conversations: list the open conversations as ID TOPIC",
         &ControlServer::conversations},
        {"end", 1, 1, "end ID|TOPIC: end one conversation, or every conversation on a topic",
         &ControlServer::end},
        {"run", 1, 1, "run N: run command sequence N on the radio", &ControlServer::run},
        {"steps", 1, 256,
         "steps STEP...: run these steps on the radio as one sequence, each step one argument "
         "(\"F 7074000\" \"M USB\")",
         &ControlServer::steps},
        {"reload", 0, 0,
         "reload: read the config file again and switch to the radio it names; a bad file "
         "changes nothing",
         &ControlServer::reload},
        {"status", 0, 0,
         "status: the radio, its device, whether it answers, the number of conversations, "
         "the programs that hold them, and hamlib's network protocol with its clients",
         &ControlServer::status},
        {"test", 1, 16,
         "test KEY=VALUE...: read once the radio these settings name (keys of the config file), "
         "with the server's own radio closed meanwhile",
         &ControlServer::test},
        {"quit", 0, 0, "quit: stop the server", &ControlServer::quit},
    };
    return table;
}

// Server and client both get the path from here, so they meet at the same socket. An empty result
// means that there is no directory to put it in.
QString ControlServer::socketPath(QString* error)
{
    const QString directory = DdeSocketPath::directory(error);
    return directory.isEmpty() ? QString() : directory + QStringLiteral("/civ-commander.ctl");
}

// Until other values are set, a reload parses just the program name, with no options, and the
// radio test runs this same executable.
ControlServer::ControlServer(CommanderServer& server, RigHub& hub, QObject* parent)
    : QObject(parent), m_server(server), m_hub(hub), m_arguments{QStringLiteral("civ-commander")},
      m_testProgram(QCoreApplication::applicationFilePath())
{
    connect(&m_listener, &DdeListener::lost, this, &ControlServer::listenAgain);
}

// A socket file outlives the process that made it, and binding to an existing path fails, so the
// old file has to go before the listener starts.
bool ControlServer::listen(QString* error)
{
    const QString path = socketPath(error);
    if (path.isEmpty())
        return false;
    ::unlink(QFile::encodeName(path).constData()); // left by a server that died
    return m_listener.listen(path, error);
}

// Makes one attempt to replace a lost listener. If that fails, the server runs on without a
// control socket, and the log gives both the loss and the reason why listening failed.
void ControlServer::listenAgain(const QString& reason)
{
    QString error;
    if (listen(&error))
        Log::warning(reason + QStringLiteral("; listening anew"));
    else
        Log::error(reason + QStringLiteral("; no control socket any more: ") + error);
}

// The descriptor belongs to this method until a socket object has taken it over, so each refusal
// before that point closes it here.
void ControlServer::accept(int descriptor)
{
    if (!PeerCredentials::isSameUser(descriptor)) {
        Log::warning(QStringLiteral("refused a control connection of another user"));
        ::close(descriptor);
        return;
    }
    // Only connections that were fully set up are counted, and the count falls again when one
    // disconnects, so the limit applies to those open at the same time.
    if (m_clients >= kMaxClients) {
        Log::warning(QStringLiteral("refused a control connection: %1 open").arg(kMaxClients));
        ::close(descriptor);
        return;
    }
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        delete socket;
        return;
    }
    ++m_clients;
    // Each connection gets a fresh number, so the hub can tell its clients apart and forget
    // exactly the one that leaves.
    const RigClient client{RigClient::Kind::Control, ++m_lastClient};
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, client] {
        --m_clients;
        m_hub.forget(client);
        // The signal may come while readRequests() is still using the socket, for instance when a
        // reply aborts it, so deletion waits for the event loop.
        socket->deleteLater();
    });
    connect(socket, &QLocalSocket::readyRead, this,
            [this, socket, client] { readRequests(socket, client); });
}

// Handles the requests that have arrived in full, in order. One signal may stand for several
// lines, and a partial line stays in the buffer until more data comes.
void ControlServer::readRequests(QLocalSocket* socket, const RigClient& client)
{
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(longestRequest + 1);
        // A reply may be called long after this method has returned, when the radio's work is
        // done. The guarded pointer turns null once the socket is deleted, and the answer is then
        // dropped.
        QPointer<QLocalSocket> target(socket);
        const Reply reply = [target](bool ok, const QString& text) {
            if (!target)
                return;
            const QJsonObject answer{{QStringLiteral("ok"), ok}, {QStringLiteral("text"), text}};
            const QByteArray bytes = QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n';
            // Answers a client does not read would grow the server without bound.
            if (target->bytesToWrite() + bytes.size() > longestAnswerBacklog) {
                Log::warning(QStringLiteral("dropped a control connection that reads no answers"));
                target->abort();
                return;
            }
            target->write(bytes);
            // Pushes the answer out now instead of at the next turn of the event loop; quit()
            // relies on this, as the server may stop right after its reply.
            target->flush();
        };
        QString error;
        const QStringList request = ControlRequest::parse(line.trimmed(), &error);
        // Must be set before dispatch(), since work() reads it to mark whose work it is.
        m_requester = client;
        if (request.isEmpty())
            reply(false, error);
        else
            dispatch(request, reply);
    }
    // What is left here has no newline yet. Without this limit a client that never ends its line
    // could fill the memory.
    if (socket->bytesAvailable() > longestRequest) {
        Log::warning(QStringLiteral("dropped a control connection with an oversized request"));
        socket->abort();
    }
}

// Expects at least the command's name in the request. The argument limits are checked here, so
// handlers may use args.first() or args[1] as far as their row in the table guarantees them.
void ControlServer::dispatch(const QStringList& request, const Reply& reply)
{
    const QStringList args = request.mid(1);
    for (const Command& command : commands()) {
        if (request.first() != QLatin1String(command.name))
            continue;
        if (args.size() < command.leastArgs || args.size() > command.mostArgs)
            reply(false, QStringLiteral("usage: ") + QLatin1String(command.usage));
        else
            (this->*command.handler)(args, reply);
        return;
    }
    reply(false, QStringLiteral("unknown command (try help): ") + Excerpt::of(request.first()));
}

// Prepares work whose end answers the client: an empty error means success with an empty text, any
// other error is passed on as the failure. Call it while the request is being handled, because the
// next request overwrites the requester. The work also carries a time after which it counts as
// expired.
RigWork ControlServer::work(const QString& what, const Reply& reply) const
{
    RigWork work;
    work.client = m_requester;
    work.what = what;
    work.expires = RigWork::Clock::now() + std::chrono::milliseconds(patienceMs);
    work.done = [reply](const QString& error) { reply(error.isEmpty(), error); };
    return work;
}

// Joins the words into the text of one step, so "freq 7074000" becomes "F 7074000" and "mode USB
// 2400" becomes "M USB 2400". A step that does not parse is answered here and never reaches the
// hub.
void ControlServer::radioCommand(const QStringList& step, const Reply& reply)
{
    const QString text = step.join(QLatin1Char(' '));
    RigWork command = work(text, reply);
    try {
        command.steps = {StepParser::parse(text)};
    } catch (const CommanderError& error) {
        reply(false, error.message());
        return;
    }
    m_hub.perform(std::move(command));
}

void ControlServer::simulatorCommand(const std::function<void(SimulatedRadio&)>& change,
                                     bool needsOpen, const Reply& reply)
{
    RigWork command = work(QString(), reply);
    command.needsOpen = needsOpen;
    // The kind of radio is examined when the work runs, not when it is queued, because a reload
    // may have switched radios in between. The change is captured by value, since the caller's
    // function object is gone by then.
    command.action = [change](Radio& radio) {
        auto* simulated = dynamic_cast<SimulatedRadio*>(&radio);
        if (!simulated)
            throw CommanderError(QStringLiteral("only the simulated transceiver can do that"));
        change(*simulated);
    };
    m_hub.perform(std::move(command));
}

void ControlServer::help(const QStringList&, const Reply& reply)
{
    QStringList lines;
    for (const Command& command : commands())
        lines.append(QLatin1String(command.usage));
    reply(true, lines.join(QLatin1Char('\n')));
}

void ControlServer::freq(const QStringList& args, const Reply& reply)
{
    radioCommand(QStringList{QStringLiteral("F")} + args, reply);
}

void ControlServer::mode(const QStringList& args, const Reply& reply)
{
    radioCommand(QStringList{QStringLiteral("M")} + args, reply);
}

void ControlServer::smeter(const QStringList& args, const Reply& reply)
{
    // Empty means fade. A number that strictInt() refuses is empty too, so it has to be caught
    // inside the branch, or a typing error would start the fading.
    std::optional<int> db;
    if (args.first() != QLatin1String("fade")) {
        db = strictInt(args.first(), -100, 100);
        if (!db) {
            reply(false, QStringLiteral("smeter takes dB over S9 (-100 to 100) or fade"));
            return;
        }
    }
    simulatorCommand([db](SimulatedRadio& radio) { radio.holdStrength(db); }, false, reply);
}

void ControlServer::power(const QStringList& args, const Reply& reply)
{
    // Other words are refused before the comparison below, which would otherwise take them for
    // "off".
    if (args.first() != QLatin1String("on") && args.first() != QLatin1String("off")) {
        reply(false, QStringLiteral("power takes on or off"));
        return;
    }
    const bool on = args.first() == QLatin1String("on");
    simulatorCommand([on](SimulatedRadio& radio) { radio.setPowered(on); }, false, reply);
}

void ControlServer::knob(const QStringList& args, const Reply& reply)
{
    if (args.size() == 1 && args.first() == QLatin1String("hold")) {
        simulatorCommand([](SimulatedRadio& radio) { radio.holdKnob(); }, false, reply);
        return;
    }
    // Either value stays empty when the number of arguments is wrong, so a lone number, or "hold"
    // with something after it, ends in the same message as a value out of range.
    const std::optional<int> step =
        args.size() == 2 ? strictInt(args[0], -1000000, 1000000) : std::nullopt;
    const std::optional<int> period =
        args.size() == 2 ? strictInt(args[1], 1, 60000) : std::nullopt;
    if (!step || !period) {
        reply(false, QStringLiteral("knob takes a step in Hz (-1000000 to 1000000) and a "
                                    "period in ms (1 to 60000), or hold"));
        return;
    }
    // The action fills this in when it runs and the reply reads it afterwards; shared ownership
    // keeps it alive for both, long after this method has returned.
    auto turn = std::make_shared<KnobTurn>();
    simulatorCommand(
        [turn, step, period](SimulatedRadio& radio) { *turn = radio.turnKnob(*step, *period); },
        false,
        [reply, turn](bool ok, const QString& error) {
            // The start on the monotonic clock lets a client on this machine time each step.
            const double sinceMs =
                std::chrono::duration<double, std::milli>(turn->since.time_since_epoch()).count();
            // The start is given in milliseconds with three decimals, so a clock reading of
            // 12.345678 s appears as 12345.678. On failure only the error is passed on, as the
            // turn was not filled in.
            reply(ok, ok ? QStringLiteral("turning from %1 Hz by %2 Hz every %3 ms since %4 ms "
                                          "(monotonic clock)")
                               .arg(turn->fromHz)
                               .arg(turn->stepHz)
                               .arg(turn->periodMs)
                               .arg(sinceMs, 0, 'f', 3)
                         : error);
        });
}

void ControlServer::bus(const QStringList&, const Reply& reply)
{
    // The figures come through a callback, so the answer may follow after this method has
    // returned.
    m_hub.figures([reply](const PollFigures& figures) { reply(true, figures.text()); });
}

void ControlServer::item(const QStringList& args, const Reply& reply)
{
    // Changes the value in the DDE server alone and answers at once; no work goes to the radio.
    m_server.dde().setValue(args[0], args[1], AnsiCodec::encode(args[2]));
    reply(true, QString());
}

void ControlServer::value(const QStringList& args, const Reply& reply)
{
    reply(true, AnsiCodec::decode(m_server.dde().value(args[0], args[1])));
}

void ControlServer::conversations(const QStringList&, const Reply& reply)
{
    QStringList lines;
    for (quint64 id : m_server.dde().conversations())
        lines.append(QString::number(id) + QLatin1Char(' ') + m_server.dde().conversationTopic(id));
    reply(true, lines.join(QLatin1Char('\n')));
}

// An argument in the strict form of a positive number is taken as an ID, anything else as a topic,
// compared without regard to case. So "12" ends conversation 12, while "012" looks for a topic of
// that name.
void ControlServer::end(const QStringList& args, const Reply& reply)
{
    DdeServer& dde = m_server.dde();
    const std::optional<int> id = strictInt(args.first(), 1, std::numeric_limits<int>::max());
    // The matches are gathered first and ended afterwards, so the list is not changed while it is
    // being searched.
    QList<quint64> ended;
    for (quint64 conversation : dde.conversations()) {
        const bool chosen =
            id ? conversation == quint64(*id)
               : dde.conversationTopic(conversation).compare(args.first(), Qt::CaseInsensitive) ==
                     0;
        if (chosen)
            ended.append(conversation);
    }
    for (quint64 conversation : ended)
        dde.endConversation(conversation);
    reply(!ended.isEmpty(), ended.isEmpty() ? QStringLiteral("no such conversation")
                                            : QStringLiteral("ended %1").arg(ended.size()));
}

void ControlServer::run(const QStringList& args, const Reply& reply)
{
    // The index counts from 0, so the sixteen sequences are 0 to 15.
    const std::optional<int> index = strictInt(args.first(), 0, 15);
    if (!index) {
        reply(false, QStringLiteral("run takes a sequence index from 0 to 15"));
        return;
    }
    m_server.runSequence(*index, work(QString(), reply));
}

void ControlServer::steps(const QStringList& args, const Reply& reply)
{
    // The description joins the steps with semicolons: "F 7074000" and "M USB" give "steps F
    // 7074000;M USB".
    RigWork command = work(QStringLiteral("steps ") + args.join(QLatin1Char(';')), reply);
    try {
        // All steps are parsed before the work is handed over, so one bad step refuses the whole
        // sequence and none of it runs.
        command.steps = StepParser::parseAll(args);
    } catch (const CommanderError& error) {
        reply(false, error.message());
        return;
    }
    m_hub.perform(std::move(command));
}

// Parses the settings completely before applying any, so an error leaves the log level, the radio
// and the network service as they were.
void ControlServer::reload(const QStringList&, const Reply& reply)
{
    CommanderOptions options;
    try {
        options = CommanderOptions::parse(m_arguments);
    } catch (const CommanderError& error) {
        const QString text =
            QStringLiteral("settings not applied, the radio stays: ") + error.message();
        Log::warning(text);
        reply(false, text);
        return;
    }
    Log::setLevel(options.logLevel);
    HamlibRadio::followLogLevel();
    // Has to be compared before setRadio(), after which the hub's settings would be the new ones
    // in either case.
    const bool same = options.radio == m_hub.settings();
    m_hub.setRadio(options.radio);
    if (m_rigctl)
        m_rigctl->apply(options.rigctl);
    QString text = QStringLiteral("radio: ") + m_hub.description();
    if (same)
        text += QStringLiteral(" (unchanged)");
    // Where other programs reach the radio now, or why they cannot.
    if (m_rigctl)
        text += QLatin1Char('\n') + m_rigctl->status().constFirst();
    // Only the settings this radio uses: a seed does not matter to a hamlib radio.
    QStringList used{QStringLiteral("radio"), QStringLiteral("poll-ms"), QStringLiteral("seed")};
    // A hamlib radio uses all the radio keys but the seed; the other kind uses just the three
    // listed above.
    if (options.radio.kind == RadioSettings::Kind::Hamlib) {
        used = CommanderOptions::radioKeys();
        used.removeAll(QStringLiteral("seed"));
    }
    if (m_rigctl)
        used += CommanderOptions::rigctlKeys();
    // A key given on the command line wins over the file, so editing it there has no effect. The
    // answer names such keys, but only those that matter to the radio and services in use.
    QStringList overridden;
    for (const QString& key : std::as_const(options.commandLineKeys)) {
        if (used.contains(key))
            overridden.append(key);
    }
    if (!overridden.isEmpty())
        text += QStringLiteral("\nnote: the server's command line sets %1, over the file")
                    .arg(overridden.join(QStringLiteral(", ")));
    reply(true, text);
}

// Builds the answer from what the server already knows, without asking the radio, so it comes at
// once even when the radio is silent. An empty problem text stands for a radio that answers.
void ControlServer::status(const QStringList&, const Reply& reply)
{
    const RadioSettings& radio = m_hub.settings();
    const QString problem = m_hub.problem();
    QStringList lines{QStringLiteral("radio: ") + m_hub.description()};
    if (radio.kind == RadioSettings::Kind::Hamlib && !radio.device.isEmpty())
        lines.append(QStringLiteral("device: ") + radio.device);
    lines.append(QStringLiteral("answers: ") +
                 (problem.isEmpty() ? QStringLiteral("yes") : QStringLiteral("no: ") + problem));
    lines.append(QStringLiteral("conversations: ") +
                 QString::number(m_server.dde().conversations().size()));
    for (const QString& program : ClientPrograms::of(m_server.dde()))
        lines.append(QStringLiteral("program: ") + program);
    if (m_rigctl)
        lines.append(m_rigctl->status());
    reply(true, lines.join(QLatin1Char('\n')));
}

void ControlServer::test(const QStringList& args, const Reply& reply)
{
    // Starts from the default options, not from those of the running server, so a key that is not
    // given has its default value.
    CommanderOptions options;
    try {
        for (const QString& setting : args) {
            // The first equals sign splits the setting, so a value may contain more of them:
            // "a=b=c" gives key "a" and value "b=c".
            const qsizetype equals = setting.indexOf(QLatin1Char('='));
            if (equals < 0)
                throw CommanderError(QStringLiteral("test takes KEY=VALUE settings: ") +
                                     Excerpt::of(setting));
            options.set(setting.left(equals), setting.mid(equals + 1));
        }
    } catch (const CommanderError& error) {
        reply(false, error.message());
        return;
    }
    // The check runs on the radio's thread with the server's radio closed, so the two never
    // hold the port at once. The answer goes as soon as the check has ended, before the
    // server's radio opens again. A radio thread held up by a silent radio of its own is
    // waited for up to RadioCheck::serverWaitMs; a check that has not begun by then never runs.
    enum Stage { Waiting, Checking, Answered };
    auto stage = std::make_shared<std::atomic<int>>(Waiting);
    // Moves the stage on only if it is still the expected one, in one atomic step. When the timer
    // and the radio's work compete for the same stage, just one of them gets true and may go on.
    const auto claim = [stage](Stage from, Stage to) {
        int expected = from;
        return stage->compare_exchange_strong(expected, to);
    };
    // Does nothing once the check has begun, as the stage is then no longer Waiting. The longest
    // wait is therefore 15000 ms here plus 5000 ms for the check itself, 20000 ms in all.
    QTimer::singleShot(RadioCheck::serverWaitMs, this, [this, claim, reply] {
        if (!claim(Waiting, Answered))
            return;
        const QString problem = m_hub.problem();
        reply(false, problem.isEmpty()
                         ? QStringLiteral("not tested: the server's radio is busy; try again")
                         : QStringLiteral("not tested: the server is still waiting for its own "
                                          "radio, which does not answer (%1); try again")
                               .arg(problem));
    });
    auto result = std::make_shared<RadioCheck::Result>();
    RigWork check = work(QString(), reply);
    check.needsOpen = false;
    // Replaces the usual patience by the timer's limit, so that the work does not expire long
    // before or after the timer answers.
    check.expires = RigWork::Clock::now() + std::chrono::milliseconds(RadioCheck::serverWaitMs);
    check.action = [program = m_testProgram, settings = options.radio, claim,
                    result](Radio& radio) {
        // If the timer has already answered, the server's radio is left alone and no child is
        // started.
        if (!claim(Waiting, Checking))
            return;
        // The child opens the port itself, so the server's radio must let go of it first.
        radio.close();
        *result = RadioCheck::inChildProcess(program, settings);
    };
    // Takes the place of the callback that work() put in, which would answer without knowing the
    // stage or the result. If the timer was faster, both claims fail and the client gets no second
    // answer.
    check.done = [claim, reply, result](const QString& error) {
        if (!error.isEmpty()) {
            if (claim(Waiting, Answered))
                reply(false, error);
        } else if (claim(Checking, Answered)) {
            reply(result->ok, result->text);
        }
    };
    m_hub.perform(std::move(check));
}

void ControlServer::quit(const QStringList&, const Reply& reply)
{
    // The answer is written and flushed before the signal goes out, since the server may be
    // shutting down once the signal has been handled.
    reply(true, QString());
    emit quitRequested();
}
