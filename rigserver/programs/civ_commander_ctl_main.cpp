// civ-commander-ctl: sends one command to the running civ-commander (see "help").
#include "ControlClient.h"
#include "ProgramVersion.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    if (ProgramVersion::answer(argc, argv, "civ-commander-ctl"))
        return 0;
    QCoreApplication app(argc, argv);
    const QStringList words = app.arguments().mid(1);
    // No command is a usage error, with the text on stderr and status 2; --help gets the same text
    // on stdout and status 0. A plain "help" is sent on as a request.
    if (words.isEmpty() || words.first() == QLatin1String("--help")) {
        std::fputs("usage: civ-commander-ctl COMMAND [ARGUMENTS...]  (civ-commander-ctl help "
                   "lists the commands)\n",
                   words.isEmpty() ? stderr : stdout);
        return words.isEmpty() ? 2 : 0;
    }
    const ControlClient::Answer answer = ControlClient::request(words);
    // An empty text prints nothing, so the exit status alone tells the outcome.
    if (!answer.text.isEmpty()) {
        const QByteArray bytes = answer.text.toUtf8() + '\n';
        std::fputs(bytes.constData(), answer.ok ? stdout : stderr);
    }
    return answer.ok ? 0 : 1;
}
