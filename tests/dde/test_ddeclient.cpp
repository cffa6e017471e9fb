/*
 * Runs client conversations and items against a server in the same thread, and checks what the
 * caller sees when links open, bind, change, fail and close. init() gives each data row a fresh
 * server and cleanup() drops it, so faults set on one server do not reach the next row. A bind or
 * connect blocks its caller but keeps the event loop turning, which lets the server answer and
 * also lets other code run, even code that destroys the waiting object. State that belongs to the
 * server is therefore often polled with QTRY_COMPARE, while results promised by a returning call
 * are compared at once.
 */
#include "DdeClientConv.h"
#include "DdeClientItem.h"
#include "DdeFrame.h"
#include "DdeServer.h"
#include "ScopedPath.h"
#include "TestEnvironment.h"
#include "ValueFlood.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <stdexcept>

namespace
{
const QString kService = QStringLiteral("CI-V Commander");
const QString kTopic = QStringLiteral("DDEServer");
const QString kFreqTopic = QStringLiteral("CIV_CommanderUI");

// Makes the length, id and field-length words of hand-built frames. The buffer may start
// uninitialised because qToBigEndian writes all four bytes.
QByteArray be32(quint32 value)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(value, out.data());
    return out;
}
} // namespace

// Every OnChange of an item, with the text the item had at that moment.
class ChangeLog
{
    // The connected lambda holds this, so a copied or moved log would leave the signal writing to
    // the old object.
    Q_DISABLE_COPY_MOVE(ChangeLog)

public:
    // The text is read inside the signal, because a later change would overwrite it; a spy would
    // keep only the item's pointer.
    explicit ChangeLog(TDdeClientItem& item)
        : m_connection(
              QObject::connect(&item, &TDdeClientItem::OnChange,
                               [this](TDdeClientItem* sender) { m_texts << sender->Text(); }))
    {
    }
    // The connection has no context object, so Qt would not cut it when the log goes. The tests
    // declare the log after the item, and without this an OnChange raised later would write to a
    // dead list.
    ~ChangeLog() { QObject::disconnect(m_connection); }
    const QStringList& texts() const { return m_texts; }

private:
    QStringList m_texts;
    QMetaObject::Connection m_connection;
};

// A conversation on the server's topic with one item on it, not yet bound.
struct Link {
    // Declared before item, so the item is destroyed first, while its conversation still exists.
    TDdeClientConv conv;
    TDdeClientItem item;
    explicit Link(const QString& topic = kTopic)
    {
        item.setDdeConv(&conv);
        // The result is not looked at here; a failed connect shows only in the later checks of the
        // test that uses the link.
        conv.SetLink(kService, topic);
    }
};

class TestDdeClient : public QObject
{
    Q_OBJECT

    TestEnvironment m_env;
    // Held by pointer so that each row can have a new server.
    std::unique_ptr<DdeServer> m_server;

private slots:
    void init()
    {
        // The topics come into being through these setValue calls, and they are filled before
        // listen(), so a client finds the values as soon as it can connect.
        m_server = std::make_unique<DdeServer>(kService);
        m_server->setValue(kFreqTopic, "FreqDisplay", "14.074000");
        m_server->setValue(kTopic, "RadioMode", "USB");
        m_server->setValue(kTopic, "RadioSMeter", "0.5");
        QVERIFY(m_server->listen());
    }

    void cleanup() { m_server.reset(); }

    void connect_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("topic");
        QTest::addColumn<bool>("connected");
        QTest::newRow("accepted") << "" << kService << kTopic << true;
        // Service and topic match without regard to case.
        QTest::newRow("names in other case") << ""
                                             << "ci-v COMMANDER"
                                             << "ddeserver" << true;
        QTest::newRow("refused topic") << "refuse" << kService << kTopic << false;
        QTest::newRow("unknown topic") << "" << kService << "Nothing" << false;
        QTest::newRow("unknown service") << ""
                                         << "CI-V Other" << kTopic << false;
        QTest::newRow("no server") << "close" << kService << kTopic << false;
        QTest::newRow("silent server") << "silent" << kService << kTopic << false;
    }

    void connect()
    {
        QFETCH(QString, fault);
        QFETCH(QString, service);
        QFETCH(QString, topic);
        QFETCH(bool, connected);
        if (fault == "refuse")
            m_server->setTopicRefused(kTopic, true);
        else if (fault == "close")
            m_server->close();
        else if (fault == "silent")
            m_server->setSilent(true);
        TDdeClientConv conv;
        // Attached before SetLink so that an OnClose raised during a failed connect would be
        // counted too; a conversation that did not open must not report a close.
        QSignalSpy closed(&conv, &TDdeClientConv::OnClose);
        QCOMPARE(conv.SetLink(service, topic), connected);
        QCOMPARE(conv.isOpen(), connected);
        // Both names read back as the caller wrote them, also after a failure: "ci-v COMMANDER" is
        // not replaced by the server's spelling.
        QCOMPARE(conv.DdeService(), service);
        QCOMPARE(conv.DdeTopic(), topic);
        // Polled, because the server notices that a failed client has left only when the event
        // loop handles its socket.
        QTRY_COMPARE(m_server->conversationCount(), connected ? 1 : 0);
        QCOMPARE(closed.count(), 0);
    }

    // After a failed connect: one program start "service topic", found on PATH or not.
    void programStartAfterFailedConnect_data()
    {
        QTest::addColumn<bool>("onPath");
        QTest::newRow("not found") << false;
        QTest::newRow("started") << true;
    }

    void programStartAfterFailedConnect()
    {
        QFETCH(bool, onPath);
        m_server->close();
        ScopedPath path;
        const QString output = path.dir() + "/arguments";
        if (onPath)
            path.addRecorder("CI-V", output);
        TDdeClientConv conv;
        // False in both rows: starting the program is not enough, since the recorder does not
        // serve the topic.
        QVERIFY(!conv.SetLink(kService, kTopic));
        // The command line is split at blanks, so "CI-V Commander" with topic "DDEServer" starts
        // CI-V with the two arguments Commander and DDEServer. The recorder is a separate process
        // that writes in its own time, hence the polling.
        if (onPath)
            QTRY_COMPARE(ScopedPath::recorded(output), "Commander\nDDEServer\n");
        else
            QCOMPARE(ScopedPath::recorded(output), "");
    }

    // Code that runs while a connect waits for the program it started destroys the
    // conversation: the connect ends without touching it.
    void destroyedWhileTheProgramStarts()
    {
        // With no server the connect fails first, which is what leads to the program start and its
        // wait.
        m_server->close();
        ScopedPath path;
        // Half a second leaves the zero timer below time to fire while SetLink still waits. exec
        // makes the sleep replace the shell, so there is one process and not two.
        path.addScript("CI-V", "exec /bin/sleep 0.5");
        auto conv = std::make_unique<TDdeClientConv>();
        // Nothing turns the event loop before SetLink does, so the timer fires inside that call.
        QTimer::singleShot(0, [&conv] { conv.reset(); });
        // Needed only to begin the call; once the timer has fired it points to a destroyed object
        // and must not be used.
        TDdeClientConv* const waiting = conv.get();
        QVERIFY(!waiting->SetLink(kService, kTopic));
        QVERIFY(!conv);
    }

    // A connect restarts the links of bound items and fetches their values; a failed one
    // unbinds them. Either way each raises OnChange once.
    void connectRestartsBoundItems_data()
    {
        QTest::addColumn<bool>("serverUp");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QString>("name");
        QTest::newRow("reconnected") << true << QStringList{"LSB"} << "RadioMode";
        QTest::newRow("server gone") << false << QStringList{""} << "";
    }

    void connectRestartsBoundItems()
    {
        QFETCH(bool, serverUp);
        QFETCH(QStringList, changes);
        QFETCH(QString, name);
        Link link;
        link.item.setDdeItem("RadioMode");
        // Closing leaves the item its name, so the next SetLink still finds a bound item to
        // restart.
        link.conv.CloseLink();
        // Changed while no conversation is open, so "LSB" can reach the item only through the
        // fetch made by the new connect, not through a notice.
        m_server->setValue(kTopic, "RadioMode", "LSB");
        if (!serverUp)
            m_server->close();
        ChangeLog log(link.item);
        QCOMPARE(link.conv.SetLink(kService, kTopic), serverUp);
        QCOMPARE(log.texts(), changes);
        QCOMPARE(link.item.DdeItem(), name);
        if (serverUp)
            QTRY_COMPARE(m_server->linkCount(kTopic, "RadioMode"), 1);
    }

    void bind_data()
    {
        QTest::addColumn<bool>("named");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("links");
        const QString mode = "RadioMode";
        // The changes column holds the item's text at each OnChange. A first bind raises one with
        // empty text for the new name and a second once the value "USB" has come.
        QTest::newRow("first bind") << false << "" << QStringList{"", "USB"} << mode << "USB" << 1;
        QTest::newRow("bind again") << true << "" << QStringList{"USB"} << mode << "USB" << 1;
        // Three empty entries: one for the new name and two from the refused start, which also
        // takes the name away again.
        QTest::newRow("first bind, link refused")
            << false << "link refused" << QStringList{"", "", ""} << ""
            << "" << 0;
        // The item already shows "USB" when this bind starts, so two empty entries mean that the
        // text is cleared before the first of them is raised.
        QTest::newRow("bind again, link refused")
            << true << "link refused" << QStringList{"", ""} << ""
            << "" << 0;
        QTest::newRow("first bind, closed") << false << "closed" << QStringList{"", "", ""} << ""
                                            << "" << 0;
        QTest::newRow("bind again, closed") << true << "closed" << QStringList{"", ""} << ""
                                            << "" << 0;
        QTest::newRow("first bind, no data")
            << false << "no data" << QStringList{""} << mode << "" << 1;
        // The old "USB" is cleared without any OnChange, and the link stays up although the value
        // could not be fetched.
        QTest::newRow("bind again, no data")
            << true << "no data" << QStringList{} << mode << "" << 1;
    }

    // All before the bind returns: the first bind's extra OnChange, the refused or closed path
    // that raises twice, one OnChange for a value, none for a request without data.
    void bind()
    {
        QFETCH(bool, named);
        QFETCH(QString, fault);
        QFETCH(QStringList, changes);
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(int, links);
        Link link;
        // Runs before the fault is set and before the log is attached, so the earlier bind
        // succeeds and leaves no entries.
        if (named)
            link.item.setDdeItem("RadioMode");
        if (fault == "link refused")
            m_server->setLinkRefused(kTopic, "RadioMode", true);
        else if (fault == "closed")
            link.conv.CloseLink();
        else if (fault == "no data")
            m_server->setRequestRefused(kTopic, "RadioMode", true);
        ChangeLog log(link.item);
        link.item.setDdeItem("RadioMode");
        QCOMPARE(log.texts(), changes);
        QCOMPARE(link.item.DdeItem(), name);
        QCOMPARE(link.item.Text(), text);
        // Polled because after CloseLink the server still counts the old link until it has handled
        // the disconnect.
        QTRY_COMPARE(m_server->linkCount(kTopic, "RadioMode"), links);
    }

    // Binding to another name stops the old link before the bind returns.
    void bindOtherName()
    {
        Link link;
        link.item.setDdeItem("RadioMode");
        link.item.setDdeItem("RadioSMeter");
        // Deliberately not polled: a stop that reached the server only after the bind returned
        // would pass a QTRY_COMPARE.
        QCOMPARE(m_server->linkCount(kTopic, "RadioMode"), 0);
        QCOMPARE(m_server->linkCount(kTopic, "RadioSMeter"), 1);
        QCOMPARE(link.item.Text(), "0.5");
    }

    // A server that answers nothing: each transaction gives up after its time-out, the event
    // loop keeps running meanwhile, and late replies are dropped.
    void silentServer()
    {
        Link link;
        link.item.setDdeItem("RadioMode");
        m_server->setSilent(true);
        ChangeLog log(link.item);
        bool binding = true;
        bool ranDuringBind = false;
        // The queued call needs a turn of the event loop, and between here and the reset of
        // binding only the bind can give it one. A bind that blocked without the loop would leave
        // ranDuringBind false.
        QMetaObject::invokeMethod(
            this, [&] { ranDuringBind = binding; }, Qt::QueuedConnection);
        link.item.setDdeItem("RadioMode");
        binding = false;
        QVERIFY(ranDuringBind);
        // Binding the same name again stops the link and starts it anew. Neither is answered, so
        // the item ends as after a refused link: two empty changes and no name.
        QCOMPARE(log.texts(), (QStringList{"", ""}));
        QCOMPARE(link.item.DdeItem(), "");

        // Late replies to all five transactions so far (connect, start, request, stop, start).
        const quint64 conversation = m_server->conversations().at(0);
        // The silent bind made no request after its failed start, so the ids end at 5. Were one of
        // these frames matched to the next bind, its text would become "stale".
        for (quint32 id = 1; id <= 5; ++id)
            m_server->sendRaw(conversation, DdeFrame{DdeMessageType::Data, id, {"stale"}}.encode());
        m_server->setSilent(false);
        link.item.setDdeItem("RadioMode");
        // The failed bind had cleared the name, so this counts as a first bind: one more empty
        // OnChange, then "USB".
        QCOMPARE(log.texts(), (QStringList{"", "", "", "USB"}));
        // Time-outs fail the transactions but do not end the conversation.
        QVERIFY(link.conv.isOpen());
    }

    // A change notice makes the item request the value and raise OnChange; the server sends
    // notices only for changed values; a failed request raises nothing.
    void change()
    {
        Link link;
        TDdeClientItem meter;
        meter.setDdeConv(&link.conv);
        link.item.setDdeItem("RadioMode");
        meter.setDdeItem("RadioSMeter");
        ChangeLog modeLog(link.item);
        ChangeLog meterLog(meter);
        // The item already has this value, so no notice may follow.
        m_server->setValue(kTopic, "RadioMode", "USB");
        m_server->setValue(kTopic, "RadioSMeter", "0.7");
        // The meter acts as a fence. Its value was set after the mode's on the same conversation,
        // so once "0.7" is here a notice for the mode would have come as well.
        QTRY_COMPARE(meterLog.texts(), QStringList{"0.7"});
        QCOMPARE(modeLog.texts(), QStringList{});

        // Only the request is refused; the notice for "FM" still goes out, and the item keeps
        // "USB" because it cannot fetch the new value.
        m_server->setRequestRefused(kTopic, "RadioMode", true);
        m_server->setValue(kTopic, "RadioMode", "FM");
        m_server->setValue(kTopic, "RadioSMeter", "0.8");
        QTRY_COMPARE(meterLog.texts(), (QStringList{"0.7", "0.8"}));
        QCOMPARE(modeLog.texts(), QStringList{});
        QCOMPARE(link.item.Text(), "USB");
    }

    // A server that announces changes faster than it answers: notices that come while the
    // item's request is in flight collapse into one more request after it, so the waits do not
    // nest, the changes come in order and the item ends on the last value.
    void noticeFlood()
    {
        Link link;
        link.item.setDdeItem("RadioMode");
        // The delay keeps a request unanswered long enough for further notices to arrive during
        // it.
        m_server->setAnswerDelay(5);
        QList<int> seen;
        ValueFlood flood(300, [this](int value) {
            m_server->setValue(kTopic, "RadioMode", QByteArray::number(value));
        });
        // record() is called inside the handler, where nesting would show: a handler entered from
        // another one's wait would make deepest() exceed 1.
        QObject::connect(&link.item, &TDdeClientItem::OnChange, [&](TDdeClientItem* item) {
            flood.record();
            seen << item->Text().toInt();
        });
        QTRY_VERIFY(flood.done());
        // The request for the last value may still be in flight when the flood ends.
        QTRY_COMPARE(link.item.Text(), "300");
        QVERIFY2(flood.deepest() <= 1, qPrintable(QString::number(flood.deepest())));
        // Collapsed notices skip values, so the list need not hold all 300. Sorted order permits
        // gaps and repeats, such as 1, 40, 40, 300, but no step back.
        QVERIFY(std::is_sorted(seen.cbegin(), seen.cend()));
    }

    // An empty value leaves the text as it was and still raises OnChange.
    void emptyValueKeepsText()
    {
        Link link;
        link.item.setDdeItem("RadioMode");
        ChangeLog log(link.item);
        m_server->setValue(kTopic, "RadioMode", "");
        // The single entry is the old text: OnChange came, yet the empty value did not replace
        // "USB".
        QTRY_COMPARE(log.texts(), QStringList{"USB"});
    }

    void text_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("formatChars");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QByteArray("14.074000") << false << "14.074000";
        // The size is given because a plain C string would end at the NUL: three characters, the
        // NUL and four more make 8.
        QTest::newRow("up to the first NUL") << QByteArray("7.1\0junk", 8) << false << "7.1";
        // Each control becomes one blank and runs are not merged: the tab gives one, and the four
        // bytes after b give four.
        QTest::newRow("controls become blanks")
            << QByteArray("a\tb\r\n\x01\x1f") << false << "a b    ";
        QTest::newRow("controls kept with FormatChars")
            << QByteArray("a\tb\r\n\x01\x1f") << true << "a\tb\r\n\x01\x1f";
        QTest::newRow("not trimmed") << QByteArray("  S9  ") << false << "  S9  ";
        // Byte 0x80 becomes the euro sign, as in Windows code pages; Latin-1 would make it a
        // control character. Byte 0x7f is not blanked, unlike the controls below 0x20.
        QTest::newRow("ANSI bytes") << QByteArray("\x80 \xe4\x7f") << false << "\u20ac \u00e4\x7f";
        QTest::newRow("NUL first") << QByteArray("\0x", 2) << false << "";
    }

    void text()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, formatChars);
        QFETCH(QString, text);
        m_server->setValue(kTopic, "RadioMode", value);
        Link link;
        // Set before the bind, so that it holds when the bind fetches and converts the value.
        link.conv.setFormatChars(formatChars);
        link.item.setDdeItem("RadioMode");
        QCOMPARE(link.item.Text(), text);
    }

    // Sent once with its exact bytes; nothing on a closed conversation.
    void execute()
    {
        QSignalSpy executed(m_server.get(), &DdeServer::executeReceived);
        // Has no SetLink at all, so ExecuteMacro must fail rather than connect by itself.
        TDdeClientConv never;
        QVERIFY(!never.ExecuteMacro("000seqindex1", false));
        Link link;
        QVERIFY(link.conv.ExecuteMacro("000seqindex10", false));
        QTRY_COMPARE(executed.count(), 1);
        QCOMPARE(executed.at(0).at(1).toString(), kTopic);
        // The bytes arrive as given, with no terminating NUL added.
        QCOMPARE(executed.at(0).at(2).toByteArray(), "000seqindex10");

        link.conv.CloseLink();
        QVERIFY(!link.conv.ExecuteMacro("000seqindex3", false));
        Link other;
        QVERIFY(other.conv.ExecuteMacro("000seqindex4", true));
        // A count of exactly two also shows that the failing calls sent nothing, as they would
        // have added entries before this one.
        QTRY_COMPARE(executed.count(), 2);
        QCOMPARE(executed.at(1).at(2).toByteArray(), "000seqindex4");
    }

    void onClose_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("closes");
        QTest::newRow("server ends it") << "server" << 1;
        QTest::newRow("CloseLink") << "CloseLink" << 1;
        QTest::newRow("CloseLink twice") << "CloseLink twice" << 1;
        QTest::newRow("SetLink on an open one") << "SetLink" << 1;
        QTest::newRow("destroyed") << "destroy" << 1;
    }

    // Raised once per conversation that ends, whoever ends it; the item keeps its text.
    void onClose()
    {
        QFETCH(QString, how);
        QFETCH(int, closes);
        // Declared before the conversation, so the item outlives it and its text can still be read
        // after conv.reset().
        TDdeClientItem item;
        auto conv = std::make_unique<TDdeClientConv>();
        item.setDdeConv(conv.get());
        QVERIFY(conv->SetLink(kService, kTopic));
        item.setDdeItem("RadioMode");
        int raised = 0;
        TDdeClientConv* const raw = conv.get();
        // A wrong sender adds 100, so it cannot pass for a correct count. The sender is compared
        // but not dereferenced, because in the destroy row the signal comes while the conversation
        // is going away.
        QObject::connect(raw, &TDdeClientConv::OnClose,
                         [&](TDdeClientConv* sender) { raised += sender == raw ? 1 : 100; });
        if (how == "server") {
            m_server->endConversation(m_server->conversations().at(0));
            // Only an end made by the server has to travel through the event loop; the other ways
            // must raise OnClose before their call returns.
            QTRY_COMPARE(raised, closes);
            QVERIFY(!conv->isOpen());
        } else if (how.startsWith("CloseLink")) {
            conv->CloseLink();
            if (how.endsWith("twice"))
                conv->CloseLink();
        } else if (how == "SetLink") {
            // Connecting again ends the open conversation first, which accounts for the one
            // OnClose; the new one stays open.
            QVERIFY(conv->SetLink(kService, kTopic));
        } else {
            conv.reset();
        }
        QCOMPARE(raised, closes);
        QCOMPARE(item.Text(), "USB");
    }

    void malformedFromServer_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("thenEnd");
        // A well-formed frame that answers no transaction of the client; only the row that cuts
        // off its last byte uses it.
        const QByteArray data = DdeFrame{DdeMessageType::Data, 99, {"x"}}.encode();
        QTest::newRow("garbage") << QByteArray("\xde\xad\xbe\xef garbage") << false;
        QTest::newRow("oversized") << be32(1 << 20) + QByteArray(1000, 'x') << false;
        // The length says 1, but type and id alone take 5 bytes.
        QTest::newRow("too short") << be32(1) + "x" << false;
        // Length 5 is right for a type byte and an id without fields, so the type is the only
        // thing wrong.
        QTest::newRow("unknown type") << be32(5) + "\x7f" + be32(1) << false;
        // The length 9 is correct: 1 for the type, 4 for the id, 4 for the field length. That
        // field then claims 100 bytes where none are left.
        QTest::newRow("field past the end") << be32(9) + "\x12" + be32(1) + be32(100) << false;
        // The frame itself is valid; it is refused because requests go from client to server only.
        QTest::newRow("client message")
            << DdeFrame{DdeMessageType::Request, 1, {"RadioMode"}}.encode() << false;
        // One missing byte looks like a frame still on its way, so the client keeps waiting until
        // the server closes.
        QTest::newRow("truncated, then closed") << data.left(data.size() - 1) << true;
    }

    // The conversation ends cleanly with OnClose; the server's other conversations go on.
    void malformedFromServer()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, thenEnd);
        Link bad;
        bad.item.setDdeItem("RadioMode");
        Link good;
        good.item.setDdeItem("RadioMode");
        QSignalSpy closed(&bad.conv, &TDdeClientConv::OnClose);
        // Relies on the list being in connect order: bad connected before good, so it stands at 0.
        const quint64 conversation = m_server->conversations().at(0);
        m_server->sendRaw(conversation, bytes);
        if (thenEnd)
            m_server->endConversation(conversation);
        QTRY_COMPARE(closed.count(), 1);
        QVERIFY(!bad.conv.isOpen());
        QCOMPARE(bad.item.Text(), "USB");
        m_server->setValue(kTopic, "RadioMode", "CW");
        QTRY_COMPARE(good.item.Text(), "CW");
    }

    // A notice handler binds another item: that bind's OnChange runs nested, inside the
    // handler, before the handler goes on.
    void nestedBindInNotice()
    {
        Link freq(kFreqTopic);
        Link mode;
        // Both binds come before the handlers are connected, so order records only what the notice
        // causes.
        freq.item.setDdeItem("FreqDisplay");
        mode.item.setDdeItem("RadioMode");
        QStringList order;
        QObject::connect(&mode.item, &TDdeClientItem::OnChange,
                         [&](TDdeClientItem* item) { order << "mode " + item->Text(); });
        QObject::connect(&freq.item, &TDdeClientItem::OnChange, [&](TDdeClientItem* item) {
            // The name is already bound, so this raises one OnChange, with "USB". The bind waits
            // for its answers inside this handler, which is why the mode entry comes before the
            // freq entry.
            mode.item.setDdeItem("RadioMode");
            order << "freq " + item->Text();
        });
        m_server->setValue(kFreqTopic, "FreqDisplay", "7.074000");
        QTRY_COMPARE(order, (QStringList{"mode USB", "freq 7.074000"}));
    }

    // An error thrown by a handler of a notice goes no further; later notices still arrive.
    void errorInNoticeHandler()
    {
        Link link;
        link.item.setDdeItem("RadioMode");
        int raised = 0;
        // Throws on the first call only, so the second notice shows whether the item still works
        // after the exception.
        QObject::connect(&link.item, &TDdeClientItem::OnChange, [&raised](TDdeClientItem*) {
            if (++raised == 1)
                throw std::runtime_error("handler failed");
        });
        // ignoreMessage also demands the message: the test fails if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg,
                             "dde: an error escaped a notice handler and was dropped");
        m_server->setValue(kTopic, "RadioMode", "AM");
        QTRY_COMPARE(raised, 1);
        // Must differ from "AM", since setting an equal value sends no notice.
        m_server->setValue(kTopic, "RadioMode", "FM");
        QTRY_COMPARE(raised, 2);
        QCOMPARE(link.item.Text(), "FM");
    }

    void destroyedDuringWait_data()
    {
        QTest::addColumn<bool>("item");
        QTest::newRow("item") << true;
        QTest::newRow("conversation") << false;
    }

    // Code that runs while a bind waits destroys the item or its conversation: the bind ends
    // without touching what is gone.
    void destroyedDuringWait()
    {
        QFETCH(bool, item);
        auto conv = std::make_unique<TDdeClientConv>();
        auto bound = std::make_unique<TDdeClientItem>();
        bound->setDdeConv(conv.get());
        QVERIFY(conv->SetLink(kService, kTopic));
        bound->setDdeItem("RadioMode");
        // Without answers the bind is sure to be still waiting when the zero timer fires.
        m_server->setSilent(true);
        QTimer::singleShot(0, [&] {
            if (item)
                bound.reset();
            else
                conv.reset();
        });
        // The call must not depend on bound, which the timer may empty while the call is running.
        TDdeClientItem* waiting = bound.get();
        waiting->setDdeItem("RadioSMeter");
        // An item that outlives its conversation must have dropped its pointer to it, and its name
        // as well.
        if (!item) {
            QCOMPARE(bound->DdeConv(), nullptr);
            QCOMPARE(bound->DdeItem(), "");
        }
        QCOMPARE(bound == nullptr, item);
    }
};

// Runs the tests under a QCoreApplication, which gives the event loop they need without a display.
QTEST_GUILESS_MAIN(TestDdeClient)
#include "test_ddeclient.moc"
