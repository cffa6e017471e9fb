/*
 * Checks how TFormPosSave restores a window's place, size and state from stored text and how it
 * writes them back, to the registry or to an ini file. Restore tests put values under the Pos
 * subkey first, then build a Window and call Loaded, which applies them to the form. Save tests
 * call Loaded, move or show the form, trigger a save directly or through the form's destroy
 * handler, and read the stored text back. Each test runs inside its own TestEnvironment, so
 * nothing is carried over in that object from one data row to the next.
 */
#include "ErrorBoxRecorder.h"
#include "Exception.h"
#include "FmPosIni.h"
#include "HeldRegistryLock.h"
#include "ProfileFile.h"
#include "RegistryStore.h"
#include "TestEnvironment.h"

#include <QtTest>
#include <memory>

namespace
{
using Stored = QMap<QString, QString>;
// Every Window starts with these bounds, so a test that expects them back expects the stored
// values to have been turned down.
const QRect kDesigned(100, 120, 300, 200);
const QString kKey = QStringLiteral("\\Software\\Vandrel");

// Stores each value as text with its terminating NUL. An empty map still creates the key, which is
// enough for tests that only need an existing store.
void storeInRegistry(const Stored& values)
{
    RegKey key;
    QCOMPARE(RegistryStore::currentUser().createKey(kKey + QStringLiteral("\\Pos"),
                                                    RegAccess::AllAccess, key),
             RegStatus::Success);
    for (auto it = values.begin(); it != values.end(); ++it)
        QCOMPARE(key.setValue(it.key(), RegType::Sz, it.value().toLatin1() + '\0'),
                 RegStatus::Success);
}

// The NUL that ends the stored text stays in the result, so callers append QChar(0) to what they
// expect. A key or value that cannot be read gives a text that no stored number can equal.
QString registryText(const QString& name)
{
    RegKey key;
    RegValue value;
    if (RegistryStore::currentUser().openKey(kKey + QStringLiteral("\\Pos"), RegAccess::Read,
                                             key) != RegStatus::Success ||
        key.readValue(name, 64, value) != RegStatus::Success)
        return QStringLiteral("<missing>");
    return QString::fromLatin1(value.data);
}

// A resizable window named "Pos" at its designed bounds, with its position component.
struct Window {
    // The object name has to match the Pos subkey used by storeInRegistry and registryText; with
    // another name the component and the helpers would look in different places.
    Window()
    {
        form.setObjectName(QStringLiteral("Pos"));
        form.setGeometry(kDesigned);
        save->setNameKey(kKey);
    }
    // Has to be declared before save, whose initializer passes the form's address: members are
    // initialised in the order of declaration.
    TForm form;
    TFormPosSave* save = new TFormPosSave(&form);
};
} // namespace

class TestFmPosIni : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every data row as well as before every plain test.
    void init() { m_environment = std::make_unique<TestEnvironment>(); }
    void cleanup() { m_environment.reset(); }

    void restore_data()
    {
        QTest::addColumn<Stored>("stored");
        QTest::addColumn<Qt::WindowStates>("state");
        QTest::addColumn<QRect>("bounds");
        const Qt::WindowStates normal = Qt::WindowNoState;
        QTest::newRow("nothing stored") << Stored{} << normal << kDesigned;
        // Four times -1 together counts as nothing stored, so not even the position is applied.
        QTest::newRow("all four -1")
            << Stored{{"Left", "-1"}, {"Top", "-1"}, {"Width", "-1"}, {"Height", "-1"}} << normal
            << kDesigned;
        // A single -1 is an ordinary coordinate as long as another value is set: the window goes
        // to x = -1.
        QTest::newRow("Left -1, the others set")
            << Stored{{"Left", "-1"}, {"Top", "20"}, {"Width", "250"}, {"Height", "150"}} << normal
            << QRect(-1, 20, 250, 150);
        QTest::newRow("all stored") << Stored{{"Left", "40"},
                                              {"Top", "30"},
                                              {"Width", "320"},
                                              {"Height", "180"},
                                              {"WindowState", "0"}}
                                    << normal << QRect(40, 30, 320, 180);
        // Only 1 and 2 select a special state. Any other number tried here, or text that is no
        // number, means normal, and the bounds are then applied.
        QTest::newRow("state 7 is normal") << Stored{{"Left", "40"},
                                                     {"Top", "30"},
                                                     {"Width", "320"},
                                                     {"Height", "180"},
                                                     {"WindowState", "7"}}
                                           << normal << QRect(40, 30, 320, 180);
        QTest::newRow("garbage state is normal") << Stored{{"Left", "40"},
                                                           {"Top", "30"},
                                                           {"Width", "320"},
                                                           {"Height", "180"},
                                                           {"WindowState", "max"}}
                                                 << normal << QRect(40, 30, 320, 180);
        // The bounds column is not compared in this row and the next, because restore returns
        // early for a state other than normal.
        QTest::newRow("state 1 ignores the bounds")
            << Stored{{"Left", "40"}, {"Top", "30"}, {"WindowState", "1"}}
            << Qt::WindowStates(Qt::WindowMinimized) << kDesigned;
        QTest::newRow("state 2 ignores the bounds")
            << Stored{{"Left", "40"}, {"Top", "30"}, {"WindowState", "2"}}
            << Qt::WindowStates(Qt::WindowMaximized) << kDesigned;
        // A value must be a number from end to end. "320px" and "" both read as -1, which is no
        // usable size, while 40 and 30 still move the window.
        QTest::newRow("trailing letters and empty text give -1: the designed size stays")
            << Stored{{"Left", "40"}, {"Top", "30"}, {"Width", "320px"}, {"Height", ""}} << normal
            << QRect(QPoint(40, 30), kDesigned.size());
        // The value counts, not the number of digits: "-000000000000030" is -30, and a long run of
        // zeros is not taken for an overflow.
        QTest::newRow("leading zeros") << Stored{{"Left", "00000000000100"},
                                                 {"Top", "-000000000000030"},
                                                 {"Width", "0320"},
                                                 {"Height", "000000000000000000180"}}
                                       << normal << QRect(100, -30, 320, 180);
        // 2147483648 is one above the largest signed 32-bit number. It becomes -1 instead of
        // wrapping round to a negative number, and the other three values still apply.
        QTest::newRow("beyond 32 bits gives -1")
            << Stored{{"Left", "2147483648"}, {"Top", "30"}, {"Width", "320"}, {"Height", "180"}}
            << normal << QRect(-1, 30, 320, 180);
        // From -300 a width of 320 reaches to x = 20, and from -150 a height of 180 reaches to y =
        // 30. That corner is still visible, so the position is accepted.
        QTest::newRow("partly on the screen")
            << Stored{{"Left", "-300"}, {"Top", "-150"}, {"Width", "320"}, {"Height", "180"}}
            << normal << QRect(-300, -150, 320, 180);
        // Place and size are judged separately: x = 5000 is off the screen, so the place stays at
        // 100, 120, yet the stored 320 x 180 is used.
        QTest::newRow("beside the screen: the designed place stays")
            << Stored{{"Left", "5000"}, {"Top", "30"}, {"Width", "320"}, {"Height", "180"}}
            << normal << QRect(kDesigned.topLeft(), QSize(320, 180));
        // Left plus Width would be 4294967294 here, more than 32 bits can hold with a sign, so the
        // check for a visible place must cope with sums of that size.
        QTest::newRow("ends of the 32-bit range: the design stays")
            << Stored{{"Left", "2147483647"},
                      {"Top", "-2147483648"},
                      {"Width", "2147483647"},
                      {"Height", "-2147483648"}}
            << normal << kDesigned;
    }
    void restore()
    {
        QFETCH(Stored, stored);
        QFETCH(Qt::WindowStates, state);
        QFETCH(QRect, bounds);
        storeInRegistry(stored);
        Window window;
        window.save->Loaded();
        QCOMPARE(window.form.windowState(), state);
        if (state != Qt::WindowNoState) {
            // The stored bounds stay unapplied; where the platform puts such a window is its own.
            QVERIFY(window.form.pos() != QPoint(40, 30));
            return;
        }
        QCOMPARE(window.form.geometry(), bounds);
    }

    // An invalid outer size marks the rows whose stored size is missing or unusable; there the
    // client area must keep its designed 300 x 200.
    void fixedSizeWindowTakesAStoredSize_data()
    {
        QTest::addColumn<Stored>("size");
        QTest::addColumn<bool>("unshownRunFirst"); // a run ended before its window showed
        QTest::addColumn<QSize>("outer");          // invalid: the designed client size stays
        const Stored s320x180{{"Width", "320"}, {"Height", "180"}};
        QTest::newRow("320 x 180") << s320x180 << false << QSize(320, 180);
        QTest::newRow("small: 100 x 50")
            << Stored{{"Width", "100"}, {"Height", "50"}} << false << QSize(100, 50);
        QTest::newRow("missing") << Stored{} << false << QSize();
        QTest::newRow("0 x 0") << Stored{{"Width", "0"}, {"Height", "0"}} << false << QSize();
        QTest::newRow("-1 x -1") << Stored{{"Width", "-1"}, {"Height", "-1"}} << false << QSize();
        QTest::newRow("beyond the desktop")
            << Stored{{"Width", "100000"}, {"Height", "100000"}} << false << QSize();
        QTest::newRow("ends of the 32-bit range")
            << Stored{{"Width", "-2147483648"}, {"Height", "2147483647"}} << false << QSize();
        QTest::newRow("320 x 180, after an unshown run") << s320x180 << true << QSize(320, 180);
        // If the unshown run stored 300 x 200, the next start would take it for an outer size and
        // shrink the client area by the frame. The values must therefore stay missing.
        QTest::newRow("missing, after an unshown run") << Stored{} << true << QSize();
    }
    // A window the user cannot resize takes a stored outer size, and keeps it across a save
    // once its frame is known. One without a usable size is shown all the same, and its save
    // stores the size it has. A window that never showed knows no frame: its save keeps what
    // the next start needs to show the same size.
    void fixedSizeWindowTakesAStoredSize()
    {
        QFETCH(Stored, size);
        QFETCH(bool, unshownRunFirst);
        QFETCH(QSize, outer);
        // Each row gets the same valid position, so only the size differs between them.
        size.insert(QStringLiteral("Left"), QStringLiteral("40"));
        size.insert(QStringLiteral("Top"), QStringLiteral("30"));
        storeInRegistry(size);
        // Stands for an earlier program run: this window loads and saves without being shown, and
        // is gone before the next one is built.
        if (unshownRunFirst) {
            Window unshown;
            unshown.form.setFixedSize(kDesigned.size());
            unshown.save->Loaded();
            unshown.save->SaveToRegistry();
        }
        Window window;
        // Equal minimum and maximum sizes are what make the window fixed, so they are set before
        // Loaded applies a stored size.
        window.form.setFixedSize(kDesigned.size());
        window.save->Loaded();
        // A restored size has to move both limits together, or the user could resize the window
        // afterwards. This is checked again once the window is shown, when the frame may have
        // changed the size.
        QCOMPARE(window.form.minimumSize(), window.form.maximumSize());
        window.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window.form));
        // The stored size includes the frame, which may become known only some time after the
        // window is exposed, hence the polling. The designed size is that of the client area and
        // is compared directly.
        if (outer.isValid())
            QTRY_COMPARE(window.form.frameGeometry().size(), outer);
        else
            QCOMPARE(window.form.size(), kDesigned.size());
        QCOMPARE(window.form.minimumSize(), window.form.maximumSize());
        window.save->SaveToRegistry();
        const QSize saved = window.form.frameGeometry().size();
        QCOMPARE(registryText(QStringLiteral("Width")),
                 QString::number(saved.width()).append(QChar(0)));
        QCOMPARE(registryText(QStringLiteral("Height")),
                 QString::number(saved.height()).append(QChar(0)));
        // Rules out that the stored text and the window merely agree on an empty size.
        QVERIFY(saved.width() > 0 && saved.height() > 0);
    }

    void restoreFromABusyOrReadOnlyStore_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::newRow("another writer holds the lock") << true;
        QTest::newRow("read-only store") << false;
    }
    // Reading never waits for a writer and needs no write access.
    void restoreFromABusyOrReadOnlyStore()
    {
        QFETCH(bool, locked);
        // Written before the lock is taken, since a writer would have to wait for it.
        storeInRegistry({{"Left", "40"}, {"Top", "30"}, {"Width", "320"}, {"Height", "180"}});
        // Held in both rows, so the read-only store is also read while another writer has the
        // lock.
        const HeldRegistryLock lock(RegistryStore::defaultPath());
        QCOMPARE(lock.isHeld(), true);
        RegistryStore readOnly(RegistryStore::defaultPath(), RegistryStore::Mode::ReadOnly);
        Window window;
        if (!locked)
            window.save->setStore(&readOnly);
        window.save->Loaded();
        QCOMPARE(window.form.geometry(), QRect(40, 30, 320, 180));
    }

    // The save at exit waits out a writer that holds the lock for longer than a read would.
    void saveWaitsForABusyStore()
    {
        // Creates the key without values; the form keeps its designed bounds until it is moved
        // below.
        storeInRegistry({});
        Window window;
        window.save->Loaded();
        window.form.move(66, 55);
        HeldRegistryLock lock(RegistryStore::defaultPath());
        QVERIFY(lock.isHeld());
        // 6000 ms is longer than the store's usual lock wait of 5000 ms, so a save relying on that
        // wait would give up before the lock is released.
        lock.releaseAfter(std::chrono::milliseconds(6000));
        window.save->SaveToRegistry();
        // The lock being gone shows that the save returned only after the release.
        QVERIFY(!lock.isHeld());
        QCOMPARE(registryText(QStringLiteral("Left")), QStringLiteral("66").append(QChar(0)));
        // The longer wait is for the save alone: afterwards the shared store must again report
        // 5000 ms.
        QCOMPARE(RegistryStore::currentUser().lockWait(), std::chrono::milliseconds(5000));
    }

    // What is wrong with the store is said on stderr, naming the file; the position
    // falls back to the design.
    void corruptStoreIsNamed()
    {
        QVERIFY(QDir().mkpath(QFileInfo(RegistryStore::defaultPath()).path()));
        QFile file(RegistryStore::defaultPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 4096 equal bytes fill the file without making it a database, so opening it succeeds and
        // reading it fails.
        file.write(QByteArray(4096, '\x42'));
        file.close();
        const QString message = QStringLiteral("The window position could not be read: The "
                                               "configuration registry database is corrupt. ") +
                                RegistryStore::defaultPath();
        // The pattern is anchored only at the start, so further detail may follow the path, and
        // escaping keeps the dots in the path literal. The test also fails if the warning never
        // comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QLatin1Char('^') +
                                                              QRegularExpression::escape(message)));
        Window window;
        window.save->Loaded();
        QCOMPARE(window.form.geometry(), kDesigned);
    }

    // The missing values count as -1: Top is applied as such, the size stays as designed.
    void onlyLeftStored()
    {
        storeInRegistry({{"Left", "50"}});
        Window window;
        window.save->Loaded();
        // One value other than -1 is enough for the position to count as stored, so the missing
        // Top moves the window to y = -1.
        QCOMPARE(window.form.geometry(), QRect(QPoint(50, -1), kDesigned.size()));
    }

    void iniFileName_data()
    {
        QTest::addColumn<QString>("nameKey");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("no extension") << "pos"
                                      << "pos.ini";
        // An extension other than .ini is kept as part of the name, and .ini is added after it.
        QTest::newRow("other extension") << "pos.txt"
                                         << "pos.txt.ini";
        // The extension is recognised whatever its letter case, so nothing is added.
        QTest::newRow("upper case kept") << "Pos.INI"
                                         << "Pos.INI";
        // Only a dot after the last separator starts an extension. Both the backslash and the
        // slash count as separators, as this row and the next show.
        QTest::newRow("dot in the folder only") << "conf.d\\pos"
                                                << "conf.d\\pos.ini";
        QTest::newRow("dot in a Linux folder") << "/tmp/conf.d/pos"
                                               << "/tmp/conf.d/pos.ini";
    }
    void iniFileName()
    {
        QFETCH(QString, nameKey);
        QFETCH(QString, fileName);
        Window window;
        window.save->setNameKey(nameKey);
        QCOMPARE(window.save->IniFileName(), fileName);
    }

    void emptyNameKeyTakesTheProgramName()
    {
        const QString program = QCoreApplication::applicationName();
        Window registry;
        registry.save->setNameKey(QString());
        registry.save->Loaded();
        // Loaded fills in the empty key itself, so the name can be read back from the component.
        QCOMPARE(registry.save->NameKey(), program);
        Window ini;
        ini.save->setNameKey(QString());
        ini.save->setUseIniFile(true);
        ini.save->Loaded();
        QCOMPARE(ini.save->IniFileName(), program + QStringLiteral(".ini"));
        ini.form.move(12, 34);
        // Calling the destroy handler directly runs the save, which goes to the ini file because
        // setUseIniFile was set.
        ini.save->OwnerDestroy(&ini.form);
        const ProfileFile file(program + QStringLiteral(".ini"));
        // A file name without a folder is placed in the Windows directory that ProfileFile
        // reports.
        QCOMPARE(QFileInfo(file.path()).dir().path(), ProfileFile::windowsDirectory());
        QCOMPARE(file.readString(QStringLiteral("pos"), QStringLiteral("TOP"), QString()),
                 QStringLiteral("34"));
    }

    void savesBeforeTheOwnersOwnDestroyHandler()
    {
        Window window;
        QObject* seenSender = nullptr;
        QString leftWhenCalled;
        // Set before Loaded, so that the component finds this handler and can call it after its
        // own save.
        window.form.setOnDestroy([&](QObject* sender) {
            seenSender = sender;
            // Reads the registry while the handler runs; a look after the call could not tell
            // whether the save came first.
            leftWhenCalled = registryText(QStringLiteral("Left"));
        });
        window.save->Loaded();
        window.form.move(77, 88);
        // Calls the handler by hand with the form as sender, so the form is still there for the
        // checks that follow.
        window.form.OnDestroy()(&window.form);
        QCOMPARE(seenSender, &window.form);
        QCOMPARE(leftWhenCalled, QStringLiteral("77").append(QChar(0)));
        QCOMPARE(registryText(QStringLiteral("Top")), QStringLiteral("88").append(QChar(0)));
        QCOMPARE(registryText(QStringLiteral("WindowState")), QStringLiteral("0").append(QChar(0)));
    }

    void saveErrorsEndTheSave()
    {
        // The store must exist before it can be opened read-only.
        storeInRegistry({});
        RegistryStore readOnly(RegistryStore::defaultPath(), RegistryStore::Mode::ReadOnly);
        Window window;
        window.save->setStore(&readOnly);
        bool previousCalled = false;
        window.form.setOnDestroy([&](QObject*) { previousCalled = true; });
        window.save->Loaded();
        // Besides the message of the error box, stderr says what is actually wrong.
        const QString why = QStringLiteral("The window position was not saved: Access is denied. "
                                           "%1: opened read-only")
                                .arg(RegistryStore::defaultPath());
        // One expected message covers one warning, so it is registered again before the second
        // save.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(why));
        // The failed save leaves the destroy handler as an exception, and the owner's handler,
        // next in the chain, is therefore not reached.
        QVERIFY_THROWS_EXCEPTION(Exception, window.form.OnDestroy()(&window.form));
        QVERIFY(!previousCalled);
        QTest::ignoreMessage(QtWarningMsg, qPrintable(why));
        try {
            window.save->SaveToRegistry();
        } catch (const Exception& error) {
            // The error names the parent key given as the name key, without the Pos subkey.
            QCOMPARE(error.message(), QStringLiteral("Failed to create key \\Software\\Vandrel"));
        }
    }

    void unwritableIniFile()
    {
        Window window;
        QTemporaryDir dir;
        // The folders do not exist, so the file cannot be created. The path already ends in .ini
        // and so appears unchanged in the error message.
        const QString path = dir.filePath(QStringLiteral("missing/folder/pos.ini"));
        window.save->setUseIniFile(true);
        window.save->setNameKey(path);
        try {
            window.save->SaveToIniFile();
            QFAIL("the save did not fail");
        } catch (const Exception& error) {
            QCOMPARE(error.message(), QStringLiteral("Unable to write to ") + path);
        }
    }

private:
    std::unique_ptr<TestEnvironment> m_environment;
};

// These tests create and show real windows, so they need the main function that sets up a GUI
// application.
QTEST_MAIN(TestFmPosIni)
#include "test_fmposini.moc"
