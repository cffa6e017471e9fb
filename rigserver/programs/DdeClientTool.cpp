/*
 * Runs one DDE client command: the arguments are checked before anything connects, then a
 * conversation is opened on the stack, used, and gone when the function returns. Values go to
 * stdout and complaints to stderr, so a script can read the values alone. Requesting and watching
 * share the connect-and-bind step; executing only connects, as it has no item.
 */
#include "DdeClientTool.h"

#include "AnsiCodec.h"
#include "DdeClientConv.h"
#include "DdeClientItem.h"

#include <QEventLoop>
#include <cstdio>

namespace
{
void print(FILE* stream, const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    // Flushed line by line, so that a reader on a pipe gets each watched change at once and not
    // when the buffer fills.
    std::fflush(stream);
}

bool connectTo(TDdeClientConv& conv, const QStringList& names)
{
    if (conv.SetLink(names[0], names[1]))
        return true;
    print(stderr, QStringLiteral("dde-client: cannot connect to ") + names[0] + QLatin1Char('|') +
                      names[1]);
    return false;
}

// Connects and binds the item, printing its text; false when there is no conversation.
bool bindTo(TDdeClientConv& conv, TDdeClientItem& item, const QStringList& names)
{
    if (!connectTo(conv, names))
        return false;
    item.setDdeConv(&conv);
    item.setDdeItem(names[2]);
    print(stdout, item.Text());
    return true;
}
} // namespace

QString DdeClientTool::usage()
{
    return QStringLiteral("usage: dde-client request SERVICE TOPIC ITEM\n"
                          "       dde-client watch [-n COUNT] SERVICE TOPIC ITEM\n"
                          "       dde-client execute SERVICE TOPIC COMMAND");
}

int DdeClientTool::run(QStringList arguments)
{
    const QString command = arguments.isEmpty() ? QString() : arguments.takeFirst();
    int count = -1;
    // "watch -n 3 S T I" leaves five words here; dropping two leaves the three names, with count
    // 3. Without -n, count stays -1.
    if (command == QLatin1String("watch") && arguments.size() == 5 &&
        arguments[0] == QLatin1String("-n")) {
        bool ok = false;
        count = arguments[1].toInt(&ok);
        if (!ok || count < 1) {
            print(stderr, usage());
            return 2;
        }
        arguments = arguments.mid(2);
    }
    if (arguments.size() != 3) {
        print(stderr, usage());
        return 2;
    }
    if (command == QLatin1String("request"))
        return request(arguments);
    if (command == QLatin1String("watch"))
        return watch(arguments, count);
    if (command == QLatin1String("execute"))
        return execute(arguments);
    print(stderr, usage());
    return 2;
}

int DdeClientTool::request(const QStringList& names)
{
    TDdeClientConv conv;
    TDdeClientItem item;
    return bindTo(conv, item, names) ? 0 : 1;
}

int DdeClientTool::watch(const QStringList& names, int count)
{
    TDdeClientConv conv;
    // Declared after conv, so destroyed before the conversation it points to.
    TDdeClientItem item;
    if (!bindTo(conv, item, names))
        return 1;
    QEventLoop loop;
    int seen = 0;
    connect(&item, &TDdeClientItem::OnChange, &loop, [&] {
        print(stdout, item.Text());
        // The value bindTo printed is not counted: -n 2 ends after up to three lines. A count of
        // -1 is not matched, as seen counts up from 1.
        if (++seen == count)
            loop.exit(0);
    });
    connect(&conv, &TDdeClientConv::OnClose, &loop, [&] {
        print(stderr, QStringLiteral("dde-client: the server ended the conversation"));
        loop.exit(1);
    });
    return loop.exec();
}

int DdeClientTool::execute(const QStringList& names)
{
    TDdeClientConv conv;
    if (!connectTo(conv, names))
        return 1;
    return conv.ExecuteMacro(AnsiCodec::encode(names[2]), false) ? 0 : 1;
}
