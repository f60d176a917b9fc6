// Window-level tests of the program: start-up, the open/save/mode commands,
// resize, close and the settings file, the two dwell-time windows and the
// default error handler. Modal windows are answered by a ModalScript.
#include <QButtonGroup>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <new>

#include "shell/glyphs.h"
#include "forms/windowbounds.h"
#include "../common/settings_env.h"
#include "shell_fixture.h"

using orltest::Key;
using orltest::Program;

namespace {

// Runs the program's windows through orltest::Program, which bundles a scratch directory, the
// AppState, the main, mode and prompt windows, and a list of reported errors. A typical test
// starts it with some ini text, queues answers for the modal windows, clicks a button and then
// checks the state, the picture and the ini file written at close. Answers have to be queued
// before the click, because the click does not return until the modal window is closed. A few
// tests call helpers such as FitWindowBounds or TRadioGroup directly. The error reporter is shared
// by the whole process, so tests that replace it put the earlier one back.
const QString kNotFound = QString::fromUtf8("ﾌｧｲﾙが見つかりません.");
const QString kRangeCheck = QString::fromUtf8("範囲ﾁｪｯｸｴﾗｰ.");

// The expected report for text that is not a number, with the text in quotes as it was typed; the
// full stop is already part of it.
QString ConvertMessage(const QString& text) {
    return QString::fromUtf8("'%1' は浮動小数点数ではありません.").arg(text);
}

// Key = value lines of an ini text, in file order.
QStringList IniLines(const QByteArray& text) {
    // Section headings are kept as well, which the check of the whole key order relies on.
    // Trimming removes the carriage return that splitting at the line feed leaves; blank lines are
    // dropped.
    QStringList lines;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.isEmpty()) lines << line;
    }
    return lines;
}

// Tells a drawn picture from an empty white one: white has grey value 255, and one pixel below 128
// is enough. An image without pixels gives false.
bool HasDarkPixels(const QImage& img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128) return true;
    return false;
}

// Finds the first line with the key, whatever its section, so it suits keys that occur once in the
// file. The equals sign belongs to the match, so that a longer key with the same beginning is not
// taken. For "Width=500" the value starts at index 6. "<missing>" keeps an absent key apart from
// an empty value such as "Path=".
QString IniValue(const QByteArray& text, const QString& key) {
    for (const QString& line : IniLines(text))
        if (line.startsWith(key + QLatin1Char('='))) return line.mid(key.size() + 1);
    return QStringLiteral("<missing>");
}

}  // namespace

Q_DECLARE_METATYPE(std::function<void(QDialog*)>)

class TestShell : public QObject {
    Q_OBJECT

private slots:
    // --- default error handler -------------------------------------------
    void errorText_data();
    // QtTest runs these private slots in the order of declaration. A slot whose name ends in _data
    // fills the table for its namesake, which then runs once for each row and fetches the columns
    // by name.
    void errorText();
    void guardReportsAndGoesOn();
    void defaultBoxLooksLikeAnErrorBox();
    void errorBoxesDoNotStack();

    // --- start-up and settings ------------------------------------------
    void firstRunDefaults();
    void installedProgramOpensAtHome();
    void firstRunCloseWritesAllKeysInOrder();
    void settingsRoundTrip();
    void settingsIntegersThroughTheWindows_data();
    void settingsIntegersThroughTheWindows();
    void invalidStoredDwValueIsReportedAtStartUp();
    void unwritableSettingsFile();
    void hostileSettingsFileInItsPlace_data();
    void hostileSettingsFileInItsPlace();
    void maximisedWindowStoresMaximisedRectangle();
    void fitWindowBounds_data();
    void fitWindowBounds();
    void storedBoundsFitTheDesktop_data();
    void storedBoundsFitTheDesktop();

    // --- open command ----------------------------------------------------
    void openWithPrompt_data();
    void openWithPrompt();
    void promptKeepsTextAndFocus();
    void promptPlacement();
    void openDialogCancelledChangesNothing();
    void openInFixedModeShowsNoPrompt();
    void cancelledPromptCarriesIntoFixedMode();
    void failedLoadThenSaveAndResize();
    void rootDirectoryDataFile();
    void saveWritesBesideTheDataFile();
    void drawingErrorKeepsWhatWasDrawn();

    // --- resize ----------------------------------------------------------
    void resizeBeforeAnyFileDrawsNothing();
    void resizeAfterOpenRedraws();

    // --- mode window -----------------------------------------------------
    void modeOkInFixedMode();
    void modeCancelRestores();
    void modeCloseBoxKeepsChanges();
    void modeOkWithInvalidText();
    void modeShownWithNothingSelected();
    void modePlacement();
    void modeCentredByItsFrame();
    void okDrawnAsDefaultButton();

    // --- controls ---------------------------------------------------------
    void radioGroupIndex();
    void glyphs();
};

// ---------------------------------------------------------------------------

void TestShell::errorText_data() {
    // The stop is added when the last character sorts after the full stop. ")" and "-" come before
    // it in the character set and "." equals it, so those texts stay as they are; "/" is the next
    // character and gets a stop, as letters and kana do. The empty text has no last character and
    // stays empty.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("japanese") << QString::fromUtf8("範囲ﾁｪｯｸｴﾗｰ") << QString::fromUtf8("範囲ﾁｪｯｸｴﾗｰ.");
    QTest::newRow("closing paren") << QStringLiteral("I/O ｴﾗｰ (7)") << QStringLiteral("I/O ｴﾗｰ (7)");
    QTest::newRow("full stop") << QStringLiteral("done.") << QStringLiteral("done.");
    QTest::newRow("minus sorts before") << QStringLiteral("a-") << QStringLiteral("a-");
    QTest::newRow("slash sorts after") << QStringLiteral("a/") << QStringLiteral("a/.");
    QTest::newRow("letter") << QStringLiteral("abc") << QStringLiteral("abc.");
    QTest::newRow("empty") << QString() << QString();
}

void TestShell::errorText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(orl::ErrorBoxText(message), shown);
}

void TestShell::guardReportsAndGoesOn() {
    QStringList seen;
    // The reporter is replaced by one that records, so no box opens and the test does not block.
    auto previous = orl::SetErrorReporter([&](const QString& t) { seen << t; });
    int reached = 0;
    // The exceptions must not leave Guarded, or the calls after them would not run. The third call
    // throws nothing and must add no report, hence three calls reached but two messages. The
    // second throws a standard library exception, which has a text of its own.
    orl::Guarded([&] { ++reached; throw orl::RangeCheckError(); });
    orl::Guarded([&] { ++reached; throw std::bad_alloc(); });
    orl::Guarded([&] { ++reached; });
    // Put back before the comparisons: a failing QCOMPARE returns at once and would leave a
    // reporter installed that refers to the local list.
    orl::SetErrorReporter(std::move(previous));
    QCOMPARE(reached, 3);
    QCOMPARE(seen, (QStringList{kRangeCheck, QString::fromUtf8("ﾒﾓﾘが足りません.")}));
}

void TestShell::defaultBoxLooksLikeAnErrorBox() {
    orltest::ModalScript script;
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    // The answer runs while the box is open. It copies the properties out for checking later, when
    // the box is closed, and must press OK itself, or Guarded below would not return.
    script.Add([&](QDialog* d) {
        auto* box = qobject_cast<QMessageBox*>(d);
        QVERIFY(box);
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = static_cast<int>(box->buttons().size());
        QVERIFY(box->button(QMessageBox::Ok));
        box->button(QMessageBox::Ok)->click();
    });
    orl::Guarded([] { throw orl::FileNotFoundError(); });
    QVERIFY(script.Done());
    QCOMPARE(caption, QStringLiteral("Orlinde"));
    QCOMPARE(text, kNotFound);
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, 1);
}

void TestShell::errorBoxesDoNotStack() {
    Program p;
    // Choosing a file that does not exist leaves the program with a chosen file but no data, so
    // later resizes try to redraw and fail. That gives the test a failure it can repeat at will.
    p.ChooseFile(p.dir.filePath("none.txt"));
    p.Click(p.Main().ui.OpenFile);
    QCOMPARE(p.errors, QStringList{kNotFound});
    // From here on the real box reports, and nothing but the driver below
    // answers it.
    p.script.reset();
    // An empty reporter brings back the default message box. The recorder is kept for the end of
    // the test, so p.errors must stay at one entry in between.
    orl::ErrorReporter recorder = orl::SetErrorReporter({});

    // Boxes shown, counted as they appear.
    struct BoxCounter : QObject {
        int shown = 0;
        // Installed on the application, so it sees the show events of all widgets. Returning false
        // lets each event go on to its receiver.
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Show && qobject_cast<QMessageBox*>(o)) ++shown;
            return false;
        }
    } counter;
    qApp->installEventFilter(&counter);

    // While a box is open: resize the main window `resizesLeft` times, each
    // from a timer of its own (a box opened by the resize must not block the
    // driver), let each resize settle, then close whatever box is open.
    QSize target = p.Main().size();
    // resizesLeft counts the resizes still to be made while a box is open; settle counts the timer
    // ticks to wait after one of them.
    int resizesLeft = 0, settle = 0;
    QTimer driver;
    driver.setInterval(5);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        // The countdown moves only once the window has reached its target size. Ten ticks of 5 ms
        // then give a second box some 50 ms to appear before the next step.
        if (settle > 0 && p.Main().size() == target) --settle;
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || settle > 0) return;
        if (resizesLeft > 0) {
            --resizesLeft;
            target += QSize(10, 10);
            settle = 10;
            QTimer::singleShot(0, &p.Main(), [&p, &target] { p.Main().resize(target); });
            return;
        }
        box->button(QMessageBox::Ok)->click();
    });
    driver.start();

    // A failing redraw opens the box; two more failing redraws while it is
    // open show nothing more.
    resizesLeft = 2;
    // Three steps of 10 pixels follow from here: this one opens the box, and the driver adds two
    // while it is open. The final size check against target proves that those two resizes really
    // happened and were not just skipped.
    target += QSize(10, 10);
    p.Main().resize(target);
    // The conditions are needed together: a shown box alone would already be true while the driver
    // is still at work with it.
    QTRY_VERIFY_WITH_TIMEOUT(counter.shown > 0 && !QApplication::activeModalWidget() && resizesLeft == 0 &&
                                 settle == 0,
                             20000);
    QCOMPARE(counter.shown, 1);
    QCOMPARE(p.Main().size(), target);
    QVERIFY(p.errors.size() == 1);

    // Once the box has closed, the next failure is shown again.
    target += QSize(10, 10);
    p.Main().resize(target);
    QTRY_VERIFY_WITH_TIMEOUT(counter.shown == 2 && !QApplication::activeModalWidget(), 20000);
    // Gives a late third box the time to show itself before the final count.
    QTest::qWait(50);
    QCOMPARE(counter.shown, 2);

    // The filter object is local, so it is taken off the application before it goes out of scope.
    qApp->removeEventFilter(&counter);
    orl::SetErrorReporter(std::move(recorder));
}

// ---------------------------------------------------------------------------

void TestShell::firstRunDefaults() {
    Program p;
    QVERIFY(p.errors.isEmpty());
    // Without an ini file the built-in values apply: left 300, top 100, width 448 and height 367
    // for the window including its frame.
    QCOMPARE(p.Main().OuterBounds(), QRect(300, 100, 448, 367));
    QCOMPARE(p.Main().windowTitle(), QStringLiteral("Orlinde"));
    // The packaged icon, drawable (from the theme or the built-in copy).
    QVERIFY(!p.Main().windowIcon().pixmap(32, 32).isNull());
    QCOMPARE(p.Main().OpenDialog1.InitialDir, p.dir.path());
    QCOMPARE(p.Main().OpenDialog1.FilterIndex, 1);
    QCOMPARE(p.Main().OpenDialog1.NameFilters(),
             (QStringList{"Data saved by Vosmark (*.dat)", "Text data set (*.txt)"}));
    QCOMPARE(p.Mode().ItemIndex(), 0);
    QCOMPARE(p.Mode().ui.dwvalue->text(), QStringLiteral("4.0"));
    // The field can be edited only in mode 1, and the first run starts in mode 0. Its text still
    // sets the dwell time, scaled by a millionth: "4.0" gives 4e-06.
    QVERIFY(!p.Mode().ui.dwvalue->isEnabled());
    QCOMPARE(p.state.dwtime, 4e-06);
    QCOMPARE(p.Prompt().ui.DWedit->text(), QStringLiteral("20.0"));
    QVERIFY(!p.state.DataLoaded);
    QVERIFY(!p.Prompt().isVisible());
    QVERIFY(!p.Mode().isVisible());
    // The frame fills the client area below the buttons; no picture yet.
    const orl::FrameRect f = p.Main().Frame();
    // The frame leaves 1 pixel at the left, right and bottom and 30 at the top, so its size is the
    // client size less 2 by 31. A client area of 700 by 500 would give 698 by 469.
    QCOMPARE(QRect(f.left, f.top, f.width, f.height),
             QRect(1, 30, p.Main().width() - 2, p.Main().height() - 31));
    QCOMPARE(p.Main().ui.FID_Bevel->geometry(), QRect(f.left, f.top, f.width, f.height));
    QVERIFY(!p.Drawn());
    QVERIFY(!p.state.SettingsIni.has_value());
}

// An installed program (its directory not the user's own) keeps its settings
// in the configuration directory and starts the open dialog at home, not in
// the program's directory.
void TestShell::installedProgramOpensAtHome() {
    // The second argument holds back the windows until Create, so that the environment below is in
    // place before start-up reads the settings and picks the directory.
    Program p({}, false);
    const std::string cfg = p.Path("cfg");
    p.state.Environment = [cfg] { return orltest::FixedEnvironment(cfg, "/home/someone", false); };
    p.Create();
    QVERIFY(p.errors.isEmpty());
    QCOMPARE(p.Main().OpenDialog1.InitialDir, QStringLiteral("/home/someone"));
    p.Main().close();
    QVERIFY(!QFile::exists(p.dir.filePath("orlinde.ini")));
    QVERIFY(QFile::exists(QString::fromStdString(cfg + "/orlinde/orlinde.ini")));
}

void TestShell::firstRunCloseWritesAllKeysInOrder() {
    Program p;
    QVERIFY(p.Main().close());
    QVERIFY(p.errors.isEmpty());
    // Path stays empty although the open dialog started in the scratch directory: the fallback
    // directory is not stored, so a later start works it out anew.
    QCOMPARE(IniLines(p.ReadFile("orlinde.ini")),
             (QStringList{"[Directory]", "Path=", "Filter=1", "[Global]", "Position Left=300",
                          "Position Top=100", "Width=448", "Height=367", "[Input]", "how to=0",
                          "dw value=4.0"}));
}

void TestShell::settingsRoundTrip() {
    const QByteArray stored =
        "[Directory]\r\nPath=/data/fid runs\r\nFilter=2\r\n[Global]\r\nPosition Left=120\r\n"
        "Position Top=80\r\nWidth=500\r\nHeight=400\r\n[Input]\r\nhow to=1\r\ndw value=12.5\r\n";
    // The stored values differ from the defaults of a first run, so a key that is not read shows
    // up at once. The text 12.5 becomes a dwell time of 1.25e-05.
    Program p(QString::fromUtf8(stored));
    QCOMPARE(p.Main().OuterBounds(), QRect(120, 80, 500, 400));
    QCOMPARE(p.Main().OpenDialog1.InitialDir, QStringLiteral("/data/fid runs"));
    QCOMPARE(p.Main().OpenDialog1.FilterIndex, 2);
    QCOMPARE(p.Mode().ItemIndex(), 1);
    QVERIFY(p.Mode().ui.dwvalue->isEnabled());
    QCOMPARE(p.state.dwtime, 1.25e-05);
    QVERIFY(p.Main().close());
    QVERIFY(p.errors.isEmpty());
    const QByteArray written = p.ReadFile("orlinde.ini");
    // Compared key by key with the text that was read, so "12.5" must come back in the same
    // spelling and not as a newly formatted number.
    for (const char* key : {"Path", "Filter", "Position Left", "Position Top", "Width", "Height",
                            "how to", "dw value"})
        QCOMPARE(IniValue(written, key), IniValue(stored, key));
}

void TestShell::settingsIntegersThroughTheWindows_data() {
    QTest::addColumn<QString>("howTo");
    QTest::addColumn<QString>("left");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("windowLeft");
    // Two rules meet here. A mode outside the two items is pulled to the nearest end: 7 becomes 1,
    // and -3 becomes -1, nothing selected. Integers may be hexadecimal with 0x, 0X or $, so 0x1F,
    // 0X1f and $1F all mean 31.
    QTest::newRow("above range") << "7" << "0x1F" << 1 << true << 31;
    QTest::newRow("below range") << "-3" << "$1F" << -1 << false << 31;
    QTest::newRow("minus one") << "-1" << "0X1f" << -1 << false << 31;
    // Text that does not parse gives the default, 0 for the mode and 300 for the left edge. "1F"
    // lacks a prefix, "0x" lacks digits, and 2147483648 is one more than an int holds.
    QTest::newRow("not a number") << "one" << "1F" << 0 << false << 300;
    QTest::newRow("bare 0x") << "0x" << "2147483648" << 0 << false << 300;
    // A sign before a hexadecimal number is not accepted, so "-$10" falls back to 300, while "+20"
    // in the next row is a plain decimal 20.
    QTest::newRow("hex one") << "0x1" << "-$10" << 1 << true << 300;
    QTest::newRow("empty") << "" << "+20" << 0 << false << 20;
}

void TestShell::settingsIntegersThroughTheWindows() {
    QFETCH(QString, howTo);
    QFETCH(QString, left);
    QFETCH(int, index);
    QFETCH(bool, enabled);
    QFETCH(int, windowLeft);
    Program p(QStringLiteral("[Global]\nPosition Left=%1\n[Input]\nhow to=%2\n").arg(left, howTo));
    QCOMPARE(p.Mode().ItemIndex(), index);
    QCOMPARE(p.Mode().ui.dwvalue->isEnabled(), enabled);
    QCOMPARE(p.Main().OuterBounds().left(), windowLeft);
    QVERIFY(p.Main().close());
    // What is written at close is the index in force, not the text that was read: a stored 7 comes
    // back as 1.
    QCOMPARE(IniValue(p.ReadFile("orlinde.ini"), "how to"), QString::number(index));
}

void TestShell::invalidStoredDwValueIsReportedAtStartUp() {
    Program p(QStringLiteral("[Input]\nhow to=1\ndw value=abc\n"));
    // The failed conversion is reported once and leaves the dwell time at 0, not at the 4e-06 of a
    // first run. The field keeps the bad text, so the user can see and correct it.
    QCOMPARE(p.errors, QStringList{ConvertMessage("abc")});
    QCOMPARE(p.state.dwtime, 0.0);
    QCOMPARE(p.Mode().ItemIndex(), 1);
    QCOMPARE(p.Mode().ui.dwvalue->text(), QStringLiteral("abc"));
    // The program runs on: the other windows exist normally.
    QVERIFY(p.Main().isVisible());
    QCOMPARE(p.Prompt().ui.DWedit->text(), QStringLiteral("20.0"));
}

void TestShell::unwritableSettingsFile() {
    Program p;
    // A directory in the settings file's place cannot be written, not even
    // by a privileged user.
    QVERIFY(QDir(p.dir.path()).mkdir("orlinde.ini"));
    p.ChooseFile(p.DataFile("run1.txt"));
    // The prompt is confirmed so that a data set is really held; the close below must release it
    // even though storing the settings fails.
    p.Answer([](QDialog* d) { Key(d, Qt::Key_Return); });
    p.Click(p.Main().ui.OpenFile);
    QVERIFY(p.state.FID.FIDData);

    QVERIFY(p.Main().close());
    // The message names the full path. The failure is reported but does not keep the window open,
    // and the ini object must be gone as well.
    const QString message = QString::fromUtf8("%1 に書き込めません.").arg(p.dir.filePath("orlinde.ini"));
    QCOMPARE(p.errors, QStringList{message});
    QVERIFY(!p.Main().isVisible());
    QVERIFY(!p.state.FID.FIDData);
    QVERIFY(!p.state.SettingsIni.has_value());
    // A further close attempt releases nothing twice and fails only on the
    // settings again.
    orl::Guarded([&] { p.Main().FormClose(); });
    // Called directly, as the window is already closed. Each call tries the settings again and
    // adds one message, so three stand at the end: one from the close and two from these calls.
    orl::Guarded([&] { p.Main().FormClose(); });
    QCOMPARE(p.errors, (QStringList{message, message, message}));
}

void TestShell::hostileSettingsFileInItsPlace_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("link to /dev/zero") << "zero";
    QTest::newRow("100 MB of junk lines") << "junk";
}

// The window starts with the default settings and closes, reporting only
// that the settings could not be stored; the file in the settings file's
// place is left as it was. (A hang here ends at the test's time limit.)
void TestShell::hostileSettingsFileInItsPlace() {
    QFETCH(QString, kind);
    // The windows are created later, by Create, so that the odd file is already in place when the
    // settings are read.
    Program p(QString(), false);
    const std::string ini = p.Path("orlinde.ini");
    qint64 junkSize = 0;
    if (kind == "fifo") {
        // Opening a fifo for reading normally blocks until there is a writer, and here there is
        // none, so a plain open at start-up would hang.
        QCOMPARE(::mkfifo(ini.c_str(), 0600), 0);
    } else if (kind == "zero") {
        // Reading /dev/zero brings no end of file, so a reader that goes on until the end would
        // not finish.
        QCOMPARE(::symlink("/dev/zero", ini.c_str()), 0);
    } else {
        QFile f(QString::fromStdString(ini));
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray line(98, 'x');
        // 98 characters and the line end make 100 bytes, and a million such lines make 100 MB.
        for (int i = 0; i < 1000000; ++i) f.write(line + "\r\n");
        junkSize = f.size();
    }
    p.Create();
    QCOMPARE(p.Main().frameGeometry().topLeft(), QPoint(300, 100));
    QVERIFY(p.Main().close());
    const QString message = QString::fromUtf8("%1 に書き込めません.").arg(p.dir.filePath("orlinde.ini"));
    QCOMPARE(p.errors, QStringList{message});
    struct stat st {};
    // lstat looks at the link itself; stat would follow it to the device and could not tell
    // whether the link had been replaced by a file.
    QCOMPARE(::lstat(ini.c_str(), &st), 0);
    if (kind == "fifo") QVERIFY(S_ISFIFO(st.st_mode));
    if (kind == "zero") QVERIFY(S_ISLNK(st.st_mode));
    if (kind == "junk") QCOMPARE(qint64(st.st_size), junkSize);
}

void TestShell::maximisedWindowStoresMaximisedRectangle() {
    Program p;
    p.Main().showMaximized();
    QTRY_VERIFY(p.Main().isMaximized());
    // The window state can change before the new size has arrived, so the test also waits for the
    // rectangle to differ from the default.
    QTRY_VERIFY(p.Main().frameGeometry() != QRect(300, 100, 448, 367));
    // Taken before the close, which writes this rectangle and not the one the window would return
    // to.
    const QRect maximised = p.Main().frameGeometry();
    QVERIFY(p.Main().close());
    const QByteArray ini = p.ReadFile("orlinde.ini");
    QCOMPARE(IniValue(ini, "Width"), QString::number(maximised.width()));
    QCOMPARE(IniValue(ini, "Height"), QString::number(maximised.height()));
    QCOMPARE(IniValue(ini, "Position Left"), QString::number(maximised.left()));
}

// Lets the bounds be a column type of the table below.
Q_DECLARE_METATYPE(orl::WindowBounds)

void TestShell::fitWindowBounds_data() {
    // Two screens side by side, the second shorter: 2304 x 1024 in all.
    QTest::addColumn<orl::WindowBounds>("stored");
    QTest::addColumn<orl::WindowBounds>("applied");
    using B = orl::WindowBounds;
    const int kMax = INT_MAX, kMin = INT_MIN;
    // Two rules, shown one by one below. A side longer than the desktop is cut to it, 2304 or
    // 1024. A rectangle that touches no screen goes to the start position 300, 100, with both
    // coordinates replaced even if just one was off.
    QTest::newRow("ordinary") << B{120, 80, 500, 400} << B{120, 80, 500, 400};
    QTest::newRow("huge size") << B{120, 80, kMax, kMax} << B{120, 80, 2304, 1024};
    QTest::newRow("one side huge") << B{0, 0, 448, kMax} << B{0, 0, 448, 1024};
    QTest::newRow("desktop size") << B{0, 0, 2304, 1024} << B{0, 0, 2304, 1024};
    // Being partly on a screen is enough to stay, so a window pushed over the edge by the user
    // comes back where it was.
    QTest::newRow("partly off") << B{-100, -50, 448, 367} << B{-100, -50, 448, 367};
    QTest::newRow("second screen") << B{1500, 700, 448, 367} << B{1500, 700, 448, 367};
    // Inside the 1024 rows of the whole desktop but below the second screen, which ends after 768
    // rows. The test must therefore go by the single screens and not by the rectangle around them.
    QTest::newRow("below the short screen") << B{1500, 800, 448, 200} << B{300, 100, 448, 200};
    QTest::newRow("right of all") << B{2304, 0, 100, 100} << B{300, 100, 100, 100};
    // One pixel column decides: the columns run from 0 to 2303, so a left edge at 2303 still shows
    // something, while 2304 in the row above does not.
    QTest::newRow("last column") << B{2303, 0, 100, 100} << B{2303, 0, 100, 100};
    // -448 plus a width of 448 gives 0, so the last column covered is -1 and nothing can be seen.
    QTest::newRow("ends at the left edge") << B{-448, 0, 448, 367} << B{300, 100, 448, 367};
    // The right edge would be beyond the largest int, so the sum must not be formed in plain int
    // arithmetic. The row after the next does this with all four values.
    QTest::newRow("left at int max") << B{kMax, 100, 448, 367} << B{300, 100, 448, 367};
    QTest::newRow("top at int min") << B{300, kMin, 448, 367} << B{300, 100, 448, 367};
    QTest::newRow("all at int max") << B{kMax, kMax, kMax, kMax} << B{300, 100, 2304, 1024};
    // Sizes are limited from above only; zero and negative ones pass through unchanged, with or
    // without a move.
    QTest::newRow("tiny and negative") << B{10, 10, -5, 0} << B{10, 10, -5, 0};
    QTest::newRow("negative size off") << B{5000, 10, -5, -5} << B{300, 100, -5, -5};
}

void TestShell::fitWindowBounds() {
    QFETCH(orl::WindowBounds, stored);
    QFETCH(orl::WindowBounds, applied);
    // The second screen starts where the first ends, at 1280, and 1280 plus 1024 gives the desktop
    // width of 2304.
    const QList<QRect> screens{QRect(0, 0, 1280, 1024), QRect(1280, 0, 1024, 768)};
    const orl::WindowBounds got = orl::FitWindowBounds(stored, QRect(0, 0, 2304, 1024), screens);
    QCOMPARE(QRect(got.left, got.top, got.width, got.height),
             QRect(applied.left, applied.top, applied.width, applied.height));
    // Without screens nothing is changed.
    QVERIFY(orl::FitWindowBounds(stored, QRect(), {}) == stored);
}

void TestShell::storedBoundsFitTheDesktop_data() {
    QTest::addColumn<QString>("global");
    QTest::addColumn<QRect>("expected");  // null size: the desktop's
    QTest::newRow("ordinary") << "Position Left=120\nPosition Top=80\nWidth=500\nHeight=400"
                              << QRect(120, 80, 500, 400);
    // The size depends on the display the tests run on, so the row leaves it null and the test
    // fills in the desktop's size.
    QTest::newRow("huge size") << "Width=2147483647\nHeight=2147483647" << QRect(300, 100, 0, 0);
    QTest::newRow("far right") << "Position Left=2147483647\nPosition Top=5" << QRect(300, 100, 448, 367);
    // The left edge of 10 would be visible, yet it becomes 300 too, because the position is
    // replaced as a whole.
    QTest::newRow("far above") << "Position Left=10\nPosition Top=-2147483648" << QRect(300, 100, 448, 367);
}

void TestShell::storedBoundsFitTheDesktop() {
    QFETCH(QString, global);
    QFETCH(QRect, expected);
    const QSize desktop = QGuiApplication::primaryScreen()->virtualGeometry().size();
    if (expected.size().isNull()) expected.setSize(desktop);
    Program p(QStringLiteral("[Global]\n") + global + QLatin1Char('\n'));
    // Waited for, since the window system may apply position and size a little after the window is
    // shown.
    QTRY_COMPARE(p.Main().OuterBounds(), expected);
    QVERIFY(p.Main().close());
    QVERIFY(p.errors.isEmpty());
    const QByteArray ini = p.ReadFile("orlinde.ini");
    // The fitted values are written back, so an impossible rectangle in the file is gone after one
    // run.
    QCOMPARE(IniValue(ini, "Position Left"), QString::number(expected.left()));
    QCOMPARE(IniValue(ini, "Position Top"), QString::number(expected.top()));
    QCOMPARE(IniValue(ini, "Width"), QString::number(expected.width()));
    QCOMPARE(IniValue(ini, "Height"), QString::number(expected.height()));
}

// ---------------------------------------------------------------------------

enum class PromptAnswer { EnterOnOk, TypedFiftyEnter, Escape, CloseBox, InvalidText, CancelButton, EnterOnCancel };
Q_DECLARE_METATYPE(PromptAnswer)

void TestShell::openWithPrompt_data() {
    QTest::addColumn<PromptAnswer>("answer");
    QTest::addColumn<double>("dwtime");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QStringList>("errors");
    // The dwell time from the default text "4.0", which has to survive wherever the prompt's value
    // is not taken over.
    const double previous = 4e-06;
    QTest::newRow("OK") << PromptAnswer::EnterOnOk << 2e-05 << false << QStringList{};
    QTest::newRow("typed 50, Enter") << PromptAnswer::TypedFiftyEnter << 5e-05 << false << QStringList{};
    QTest::newRow("Esc") << PromptAnswer::Escape << previous << true << QStringList{};
    QTest::newRow("Cancel button") << PromptAnswer::CancelButton << previous << true << QStringList{};
    QTest::newRow("Enter on focused Cancel") << PromptAnswer::EnterOnCancel << previous << true << QStringList{};
    // The close box ends with mrCancel like Esc but does not set DWCancelled. The data set is
    // therefore drawn, with the earlier dwell time.
    QTest::newRow("close box") << PromptAnswer::CloseBox << previous << false << QStringList{};
    // OK with text that is no number reports the error and still closes with mrOk. The dwell time
    // is left alone and the drawing follows.
    QTest::newRow("abc") << PromptAnswer::InvalidText << previous << false
                         << QStringList{ConvertMessage("abc")};
}

void TestShell::openWithPrompt() {
    QFETCH(PromptAnswer, answer);
    QFETCH(double, dwtime);
    QFETCH(bool, cancelled);
    QFETCH(QStringList, errors);
    Program p;
    p.ChooseFile(p.DataFile("run1.txt"));
    int result = -1;
    p.Answer([&](QDialog* d) {
        auto& prompt = p.Prompt();
        QCOMPARE(static_cast<QWidget*>(d), static_cast<QWidget*>(&prompt));
        // OK has the focus when the prompt opens, so Enter alone accepts the value offered.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(prompt.ui.OKBtn));
        switch (answer) {
        case PromptAnswer::EnterOnOk: Key(d, Qt::Key_Return); break;
        case PromptAnswer::TypedFiftyEnter:
            prompt.ui.DWedit->setFocus();
            prompt.ui.DWedit->selectAll();
            QTest::keyClicks(prompt.ui.DWedit, "50");
            // The keypad's Enter arrives with the keypad modifier set, which must not count as a
            // held modifier key.
            Key(d, Qt::Key_Enter, Qt::KeypadModifier);
            break;
        case PromptAnswer::Escape:
            // With a modifier held neither key acts.
            Key(d, Qt::Key_Escape, Qt::ShiftModifier);
            Key(d, Qt::Key_Return, Qt::ControlModifier);
            QVERIFY(d->isVisible());
            Key(d, Qt::Key_Escape);
            break;
        case PromptAnswer::CancelButton: QTest::mouseClick(prompt.ui.CancelBtn, Qt::LeftButton); break;
        case PromptAnswer::EnterOnCancel:
            // Tab moves the focus from OK to Cancel; from then on Enter presses the focused button
            // and not OK.
            Key(d, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(prompt.ui.CancelBtn));
            Key(d, Qt::Key_Return);
            break;
        case PromptAnswer::CloseBox: d->close(); break;
        case PromptAnswer::InvalidText:
            prompt.ui.DWedit->setText("abc");
            QTest::mouseClick(prompt.ui.OKBtn, Qt::LeftButton);
            break;
        }
    });
    // Connected before the click, because the prompt opens and finishes inside it.
    QObject::connect(&p.Prompt(), &QDialog::finished, [&](int r) { result = r; });
    p.Click(p.Main().ui.OpenFile);

    QVERIFY(p.script->Done());
    QVERIFY(!p.Prompt().isVisible());
    QCOMPARE(p.errors, errors);
    QCOMPARE(p.state.dwtime, dwtime);
    QCOMPARE(p.state.DWCancelled, cancelled);
    QCOMPARE(p.Drawn(), !cancelled);
    QCOMPARE(result, (answer == PromptAnswer::Escape || answer == PromptAnswer::CancelButton ||
                      answer == PromptAnswer::CloseBox || answer == PromptAnswer::EnterOnCancel)
                         ? orl::mrCancel
                         : orl::mrOk);
    // The file is loaded before the prompt is answered, so the 16 points are there even after a
    // cancel; just the drawing is left out.
    QVERIFY(p.state.DataLoaded);
    QCOMPARE(p.state.FID.FIDCount, 16);
    if (p.Drawn()) {
        const orl::FrameRect f = p.Main().Frame();
        // The picture lies inside the frame's one-pixel border, so it starts one pixel further in
        // and is 2 smaller each way.
        QCOMPARE(p.Main().ui.Imagfid->geometry(), QRect(f.left + 1, f.top + 1, f.width - 2, f.height - 2));
        // Something was drawn on the white bitmap.
        QVERIFY(HasDarkPixels(p.Main().ui.Imagfid->picture()));
    }
}

void TestShell::promptKeepsTextAndFocus() {
    Program p;
    p.ChooseFile(p.DataFile("run1.txt"));
    // The two answers are used in the order they are added, one for each opening of the prompt.
    p.Answer([&](QDialog* d) {
        p.Prompt().ui.DWedit->setFocus();
        p.Prompt().ui.DWedit->setText("abc");
        Key(d, Qt::Key_Return);
    });
    QWidget* focusSecondTime = nullptr;
    QString textSecondTime;
    p.Answer([&](QDialog* d) {
        focusSecondTime = QApplication::focusWidget();
        textSecondTime = p.Prompt().ui.DWedit->text();
        // The second round replaces the bad text, which shows that the earlier failure has no
        // lasting effect: 50 gives 5e-05.
        p.Prompt().ui.DWedit->setText("50");
        Key(d, Qt::Key_Return);
    });
    p.Click(p.Main().ui.OpenFile);
    QCOMPARE(p.errors, QStringList{ConvertMessage("abc")});
    p.Click(p.Main().ui.OpenFile);
    QVERIFY(p.script->Done());
    QCOMPARE(textSecondTime, QStringLiteral("abc"));
    QCOMPARE(focusSecondTime, static_cast<QWidget*>(p.Prompt().ui.DWedit));
    QCOMPARE(p.state.dwtime, 5e-05);
    QCOMPARE(p.Prompt().ui.DWedit->text(), QStringLiteral("50"));
}

void TestShell::promptPlacement() {
    Program p;
    QCOMPARE(p.Main().OuterBounds(), QRect(300, 100, 448, 367));
    p.ChooseFile(p.DataFile("run1.txt"));
    QPoint at;
    p.Answer([&](QDialog* d) {
        at = d->frameGeometry().topLeft();
        Key(d, Qt::Key_Escape);
    });
    p.Click(p.Main().ui.OpenFile);
    // A quarter of the main window's size is added to its corner: 448/4 is 112, so 300 becomes
    // 412; 367/4 is 91.75, rounded to 92, so 100 becomes 192.
    QCOMPARE(at, QPoint(412, 192));

    // It follows the main window.
    p.Main().SetOuterBounds(10, 20, 101, 50);
    QTRY_COMPARE(p.Main().OuterBounds(), QRect(10, 20, 101, 50));
    p.Answer([&](QDialog* d) {
        at = d->frameGeometry().topLeft();
        Key(d, Qt::Key_Escape);
    });
    p.Click(p.Main().ui.OpenFile);
    QCOMPARE(at, QPoint(10 + 25, 20 + 13));  // 101/4 = 25.25, 50/4 = 12.5 rounds up
}

void TestShell::openDialogCancelledChangesNothing() {
    Program p(QStringLiteral("[Directory]\nPath=/somewhere\nFilter=2\n"));
    // An empty name stands for a cancelled open dialog. The stored directory and filter must
    // survive to the next close, and no data file name may be set.
    p.ChooseFile(QString());
    p.Click(p.Main().ui.OpenFile);
    QVERIFY(!p.state.DataLoaded);
    QCOMPARE(p.Main().OpenDialog1.InitialDir, QStringLiteral("/somewhere"));
    QCOMPARE(p.Main().OpenDialog1.FilterIndex, 2);
    QVERIFY(p.state.FID.DataFileName.empty());
    QVERIFY(p.Main().close());
    QCOMPARE(IniValue(p.ReadFile("orlinde.ini"), "Path"), QStringLiteral("/somewhere"));
    QCOMPARE(p.script->Unexpected(), 0);
}

void TestShell::openInFixedModeShowsNoPrompt() {
    Program p(QStringLiteral("[Input]\nhow to=1\ndw value=12.5\n"));
    p.ChooseFile(p.DataFile("run1.txt"));
    p.Click(p.Main().ui.OpenFile);
    QCOMPARE(p.script->Unexpected(), 0);
    QCOMPARE(p.Prompt().ShowCount(), 0);
    QVERIFY(p.Drawn());
    QCOMPARE(p.state.dwtime, 1.25e-05);

    // Mode -1: no prompt either.
    Program q(QStringLiteral("[Input]\nhow to=-5\n"));
    // The stored -5 is pulled up to -1, where neither mode is selected. The prompt belongs to mode
    // 0 alone, so the file is drawn with the dwell time from start-up.
    q.ChooseFile(q.DataFile("run1.txt"));
    q.Click(q.Main().ui.OpenFile);
    QCOMPARE(q.Prompt().ShowCount(), 0);
    QVERIFY(q.Drawn());
    QCOMPARE(q.state.dwtime, 4e-06);
}

void TestShell::cancelledPromptCarriesIntoFixedMode() {
    Program p;
    p.ChooseFile(p.DataFile("run1.txt"));
    p.Answer([](QDialog* d) { Key(d, Qt::Key_Escape); });
    p.Click(p.Main().ui.OpenFile);
    QVERIFY(p.state.DWCancelled);
    QVERIFY(!p.Drawn());

    // Switch to the fixed value and leave by the close box: no handler runs,
    // so DWCancelled stays set and the next open draws nothing.
    p.Answer([&](QDialog* d) {
        // The click selects the fixed value in the window, but the dwell time and the flag are
        // taken over only by the OK button.
        QTest::mouseClick(p.Mode().ui.howtoinput->Item(1), Qt::LeftButton);
        d->close();
    });
    p.Click(p.Main().ui.dwset);
    QCOMPARE(p.Mode().ItemIndex(), 1);
    QVERIFY(p.state.DWCancelled);
    p.Click(p.Main().ui.OpenFile);
    // Still the one prompt from the first opening: mode 1 asks for nothing, and it is the flag
    // left over from Esc that keeps the plot away.
    QCOMPARE(p.Prompt().ShowCount(), 1);
    QVERIFY(!p.Drawn());
    QVERIFY(p.state.FID.FIDData);

    // A resize draws the data set all the same.
    p.Main().resize(p.Main().width() + 20, p.Main().height());
    // The resize path looks at whether a file was chosen and not at DWCancelled.
    QTRY_VERIFY(p.Drawn());

    // The mode window's OK clears the flag; the next open draws.
    p.Main().ui.Imagfid->SetPicture(QImage());
    p.Answer([](QDialog* d) { Key(d, Qt::Key_Return); });
    p.Click(p.Main().ui.dwset);
    QVERIFY(!p.state.DWCancelled);
    p.Click(p.Main().ui.OpenFile);
    // The picture was emptied above, so this tells of the new opening and not of the plot left by
    // the resize.
    QVERIFY(p.Drawn());
    QVERIFY(p.script->Done());
    QCOMPARE(p.script->Unexpected(), 0);
    QVERIFY(p.errors.isEmpty());
}

void TestShell::failedLoadThenSaveAndResize() {
    Program p;
    const QString missing = p.dir.filePath("sub/none.txt");
    QVERIFY(QDir(p.dir.path()).mkdir("sub"));
    p.ChooseFile(missing);
    p.Click(p.Main().ui.OpenFile);
    QCOMPARE(p.errors, QStringList{kNotFound});
    QCOMPARE(p.Prompt().ShowCount(), 0);
    QVERIFY(!p.Drawn());
    // DataLoaded says that a file was chosen, not that its content was read. The file name and the
    // dialog's directory are likewise taken over before the load fails.
    QVERIFY(p.state.DataLoaded);
    QCOMPARE(QString::fromStdString(p.state.FID.DataFileName), missing);
    QCOMPARE(p.Main().OpenDialog1.InitialDir, p.dir.filePath("sub"));

    // Nothing loaded from the chosen file: the save is refused with a message
    // and no file appears.
    p.Click(p.Main().ui.SaveFile);
    // The refusal passes through ErrorBoxText, so the expected text is built the same way from the
    // exception's own message. No second load error may appear between the two.
    QCOMPARE(p.errors, (QStringList{kNotFound, orl::ErrorBoxText(QString::fromStdString(
                                                   orl::NoDataToSaveError().message()))}));
    QVERIFY(!QFile::exists(p.dir.filePath("sub/none.1r")));
    QVERIFY(!QFile::exists(p.dir.filePath(".1r")));

    // Every later resize redraws from the data set as it stands.
    p.Main().resize(500, 420);
    QTRY_COMPARE(p.Main().Frame().width, p.Main().width() - 2);
    QVERIFY(p.Drawn());
    // The frame takes 2 by 31 off the client size and the picture another 2 by 2. A client area of
    // 500 by 420 leaves a picture of 496 by 387.
    QCOMPARE(p.Main().ui.Imagfid->size(), QSize(p.Main().width() - 4, p.Main().height() - 33));

    QVERIFY(p.Main().close());
    QCOMPARE(IniValue(p.ReadFile("orlinde.ini"), "Path"), p.dir.filePath("sub"));
}

void TestShell::rootDirectoryDataFile() {
    Program p;
    p.ChooseFile(QStringLiteral("/orlinde-test-no-such-file.txt"));
    p.Click(p.Main().ui.OpenFile);
    QCOMPARE(p.errors, QStringList{kNotFound});
    // The directory part of a file in the root must stay "/"; an empty text would be stored as if
    // no directory had been chosen.
    QCOMPARE(p.Main().OpenDialog1.InitialDir, QStringLiteral("/"));
    QVERIFY(p.Main().close());
    QCOMPARE(IniValue(p.ReadFile("orlinde.ini"), "Path"), QStringLiteral("/"));
}

void TestShell::saveWritesBesideTheDataFile() {
    Program p(QStringLiteral("[Input]\nhow to=1\ndw value=20\n"));
    // The second argument is the filter picked in the open dialog; it is checked in the ini file
    // at the end.
    p.ChooseFile(p.DataFile("run1.txt", 3), 2);
    p.Click(p.Main().ui.OpenFile);
    p.Click(p.Main().ui.SaveFile);
    QVERIFY(p.errors.isEmpty());
    const QByteArray out = p.ReadFile("run1.1r");
    // A line has two numbers of 23 characters, a space between them and a two-byte line end: 23 +
    // 1 + 23 + 2 = 49. The first column is the time, so the second line holds one dwell time, 20
    // scaled to 2e-05.
    QCOMPARE(out.size(), 6 * 49);
    QVERIFY(out.startsWith(" 0.00000000000000E+0000  1.00000000000000E+0002\r\n"
                           " 2.00000000000000E-0005  5.00000000000000E+0001\r\n"));
    QVERIFY(p.Main().close());
    QCOMPARE(IniValue(p.ReadFile("orlinde.ini"), "Filter"), QStringLiteral("2"));
}

void TestShell::drawingErrorKeepsWhatWasDrawn() {
    // A dwell time of 0 stops the drawing at the time axis, after the trace.
    Program p(QStringLiteral("[Input]\nhow to=1\ndw value=0\n"));
    p.ChooseFile(p.DataFile("run1.txt"));
    p.Click(p.Main().ui.OpenFile);
    // The division by zero is reported once, and the part of the picture finished before it must
    // be kept and shown, not thrown away with the exception.
    QCOMPARE(p.errors, QStringList{QString::fromUtf8("0 による浮動小数点数除算.")});
    QVERIFY(p.Drawn());
    QVERIFY(HasDarkPixels(p.Main().ui.Imagfid->picture()));
    QVERIFY(p.Main().ui.Imagfid->isVisible());
}

// ---------------------------------------------------------------------------

void TestShell::resizeBeforeAnyFileDrawsNothing() {
    Program p;
    const orl::FrameRect before = p.Main().Frame();
    p.Main().resize(700, 500);
    QTRY_COMPARE(p.Main().size(), QSize(700, 500));
    const orl::FrameRect after = p.Main().Frame();
    // Before a file is chosen a resize leaves the frame as it was, even though the window has
    // grown.
    QCOMPARE(QRect(after.left, after.top, after.width, after.height),
             QRect(before.left, before.top, before.width, before.height));
    QVERIFY(!p.Drawn());

    // The first plot goes into the frame as laid out at start-up.
    p.ChooseFile(p.DataFile("run1.txt"));
    p.Answer([](QDialog* d) { Key(d, Qt::Key_Return); });
    p.Click(p.Main().ui.OpenFile);
    // Sized by the frame from before the resize: opening a file does not lay out the frame again.
    QCOMPARE(p.Main().ui.Imagfid->size(), QSize(before.width - 2, before.height - 2));
}

void TestShell::resizeAfterOpenRedraws() {
    Program p;
    p.ChooseFile(p.DataFile("run1.txt"));
    p.Answer([](QDialog* d) { Key(d, Qt::Key_Return); });
    p.Click(p.Main().ui.OpenFile);
    // The last size is the edge case: 3 by 33 leaves a frame of 1 by 2, and a picture of -1 by 0
    // has no pixels. The comparison inside the loop is skipped for it.
    for (const QSize size : {QSize(600, 450), QSize(300, 200), QSize(3, 33)}) {
        p.Main().resize(size);
        QTRY_COMPARE(p.Main().size(), size);
        const orl::FrameRect f = p.Main().Frame();
        QCOMPARE(QRect(f.left, f.top, f.width, f.height), QRect(1, 30, size.width() - 2, size.height() - 31));
        if (f.width > 2 && f.height > 2)
            QCOMPARE(p.Main().ui.Imagfid->picture().size(), QSize(f.width - 2, f.height - 2));
    }
    // A bitmap without pixels leaves the image control's size alone.
    QCOMPARE(p.Main().ui.Imagfid->size(), QSize(300 - 4, 200 - 33));
    QVERIFY(p.Main().ui.Imagfid->picture().isNull());
    QVERIFY(p.errors.isEmpty());
}

// ---------------------------------------------------------------------------

void TestShell::modeOkInFixedMode() {
    Program p;
    p.Answer([&](QDialog* d) {
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(p.Mode().ui.OKBtn));
        // Choosing the second item enables the field at once, while the window is still open;
        // before that it could not take the focus.
        QTest::mouseClick(p.Mode().ui.howtoinput->Item(1), Qt::LeftButton);
        QVERIFY(p.Mode().ui.dwvalue->isEnabled());
        p.Mode().ui.dwvalue->setFocus();
        p.Mode().ui.dwvalue->setText("20");
        Key(d, Qt::Key_Return);
    });
    p.Answer([&](QDialog* d) {
        // Focus comes back to the field that had it.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(p.Mode().ui.dwvalue));
        p.Mode().ui.dwvalue->setText("-4");
        QTest::mouseClick(p.Mode().ui.OKBtn, Qt::LeftButton);
        Q_UNUSED(d);
    });
    p.Click(p.Main().ui.dwset);
    QCOMPARE(p.state.dwtime, 2e-05);
    p.Click(p.Main().ui.dwset);
    // Negative values are accepted: OK converts the text without a check of its range, so -4 gives
    // -4e-06.
    QCOMPARE(p.state.dwtime, -4e-06);
    QVERIFY(p.script->Done());

    // In mode 0 OK leaves dwtime alone, whatever the field holds.
    p.Answer([&](QDialog* d) {
        // Changed while mode 1 is still selected; the switch to mode 0 then makes OK ignore the 7.
        p.Mode().ui.dwvalue->setText("7");
        QTest::mouseClick(p.Mode().ui.howtoinput->Item(0), Qt::LeftButton);
        QVERIFY(!p.Mode().ui.dwvalue->isEnabled());
        Key(d, Qt::Key_Return);
    });
    p.Click(p.Main().ui.dwset);
    QCOMPARE(p.state.dwtime, -4e-06);
    QVERIFY(p.errors.isEmpty());
}

void TestShell::modeCancelRestores() {
    Program p;
    // A value that neither the old text, 4e-06, nor the typed 99 would give, so it shows that
    // Cancel does not compute the dwell time at all.
    p.state.dwtime = 1.0;
    p.state.DWCancelled = true;
    int result = -1;
    p.Answer([&](QDialog* d) {
        QTest::mouseClick(p.Mode().ui.howtoinput->Item(1), Qt::LeftButton);
        p.Mode().ui.dwvalue->setText("99");
        Key(d, Qt::Key_Escape);
    });
    QObject::connect(&p.Mode(), &QDialog::finished, [&](int r) { result = r; });
    p.Click(p.Main().ui.dwset);
    QCOMPARE(result, orl::mrCancel);
    QCOMPARE(p.Mode().ItemIndex(), 0);
    QCOMPARE(p.Mode().ui.dwvalue->text(), QStringLiteral("4.0"));
    QVERIFY(!p.Mode().ui.dwvalue->isEnabled());
    QCOMPARE(p.state.dwtime, 1.0);
    // Cancel clears the flag, just as a successful OK does; the close box, tested next, leaves it
    // set.
    QVERIFY(!p.state.DWCancelled);
    QCOMPARE(p.state.SavedDwText, QStringLiteral("4.0"));
    QCOMPARE(int(p.state.SavedHowTo), 0);
}

void TestShell::modeCloseBoxKeepsChanges() {
    Program p;
    p.state.DWCancelled = true;
    p.Answer([&](QDialog* d) {
        QTest::mouseClick(p.Mode().ui.howtoinput->Item(1), Qt::LeftButton);
        p.Mode().ui.dwvalue->setText("33");
        d->close();
    });
    p.Click(p.Main().ui.dwset);
    QCOMPARE(p.Mode().ItemIndex(), 1);
    QCOMPARE(p.Mode().ui.dwvalue->text(), QStringLiteral("33"));
    // The controls and the state now disagree: the field says 33 while the dwell time is still
    // that of 4.0. The ini file is written from the controls, so the 33 takes effect at the next
    // start.
    QCOMPARE(p.state.dwtime, 4e-06);
    QVERIFY(p.state.DWCancelled);
    QVERIFY(p.Main().close());
    const QByteArray ini = p.ReadFile("orlinde.ini");
    QCOMPARE(IniValue(ini, "how to"), QStringLiteral("1"));
    QCOMPARE(IniValue(ini, "dw value"), QStringLiteral("33"));
}

void TestShell::modeOkWithInvalidText() {
    Program p(QStringLiteral("[Input]\nhow to=1\n"));
    p.state.DWCancelled = true;
    int result = -1;
    p.Answer([&](QDialog* d) {
        p.Mode().ui.dwvalue->setText("abc");
        Key(d, Qt::Key_Return);
    });
    QObject::connect(&p.Mode(), &QDialog::finished, [&](int r) { result = r; });
    p.Click(p.Main().ui.dwset);
    QCOMPARE(p.errors, QStringList{ConvertMessage("abc")});
    QCOMPARE(result, orl::mrOk);
    QVERIFY(!p.Mode().isVisible());
    QCOMPARE(p.state.dwtime, 4e-06);
    // The error comes before the flag is cleared, so the flag stays set although the window has
    // closed with mrOk.
    QVERIFY(p.state.DWCancelled);
}

void TestShell::modeShownWithNothingSelected() {
    Program p(QStringLiteral("[Input]\nhow to=-1\ndw value=8\n"));
    bool visibleWhenAnswered = false;
    p.Answer([&](QDialog* d) {
        visibleWhenAnswered = d->isVisible();
        QTest::mouseClick(p.Mode().ui.CancelBtn, Qt::LeftButton);
    });
    p.Click(p.Main().ui.dwset);
    // Showing the window saves the text first and then the selected index. -1 does not fit the
    // saved index, so the second step fails with a range check error, after the text 8 has been
    // saved. The window opens all the same.
    QCOMPARE(p.errors, QStringList{kRangeCheck});
    QVERIFY(visibleWhenAnswered);
    QCOMPARE(p.state.SavedDwText, QStringLiteral("8"));
    // SavedHowTo kept its start value, so Cancel selects item 0.
    QCOMPARE(p.Mode().ItemIndex(), 0);
    QCOMPARE(int(p.state.SavedHowTo), 0);
}

void TestShell::modePlacement() {
    Program p;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QPoint first;
    p.Answer([&](QDialog* d) {
        first = d->frameGeometry().topLeft();
        // Moves the window while it is open, to see whether the next showing centres it again.
        d->move(40, 50);
        QTRY_COMPARE(d->frameGeometry().topLeft(), QPoint(40, 50));
        Key(d, Qt::Key_Escape);
    });
    QPoint second;
    p.Answer([&](QDialog* d) {
        second = d->frameGeometry().topLeft();
        Key(d, Qt::Key_Escape);
    });
    p.Click(p.Main().ui.dwset);
    p.Click(p.Main().ui.dwset);
    const QSize outer = p.Mode().frameGeometry().size();
    // The maximum with 0 keeps the corner on the screen when the screen is smaller than the
    // window.
    QCOMPARE(first, QPoint(std::max(0, (screen.width() - outer.width()) / 2),
                           std::max(0, (screen.height() - outer.height()) / 2)));
    // Centring happens at the first showing only; after that the window stays where the user put
    // it, unlike the prompt, which follows the main window.
    QCOMPARE(second, QPoint(40, 50));
    QCOMPARE(p.Mode().size(), QSize(226, 214));
    QCOMPARE(p.Prompt().size(), QSize(151, 109));
}

namespace {

// The mode window under a window manager that frames it only once it is on
// screen: title bar 24 pixels, borders 4.
class FramedMode : public orl::Tdwsetdialog {
public:
    using Tdwsetdialog::Tdwsetdialog;
    static QMargins Frame() { return QMargins(4, 24, 4, 4); }

protected:
    // Zero margins until the window is visible, so a position worked out before the showing lacks
    // the frame and has to be corrected afterwards.
    QMargins FrameMargins() const override { return isVisible() ? Frame() : QMargins(); }
};

}  // namespace

void TestShell::modeCentredByItsFrame() {
    QTemporaryDir dir;
    QStringList errors;
    auto previous = orl::SetErrorReporter([&](const QString& t) { errors << t; });
    {
        orl::AppState state;
        state.ExecutablePath = [&] { return dir.filePath("orlinde").toStdString(); };
        FramedMode mode(state);
        orltest::ModalScript script;
        QPoint first, second;
        script.Add([&](QDialog* d) {
            first = d->geometry().topLeft();
            // Sets the client area directly, without the frame that only this class knows of, so
            // the second position can be compared as it is.
            d->setGeometry(QRect(QPoint(40, 50), d->size()));
            Key(d, Qt::Key_Escape);
        });
        script.Add([&](QDialog* d) {
            second = d->geometry().topLeft();
            Key(d, Qt::Key_Escape);
        });
        mode.ShowModal();
        mode.ShowModal();
        QVERIFY(script.Done());
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The margins add 8 to the width and 28 to the height, giving 234 by 242. On a screen of
        // 1280 by 1024 the client area would start at 527, 415: half the free space, plus 4 for
        // the border and 24 for the title bar.
        const QSize outer = QSize(226, 214).grownBy(FramedMode::Frame());
        // The client area sits inside the centred frame.
        QCOMPARE(first, QPoint((screen.width() - outer.width()) / 2 + 4,
                               (screen.height() - outer.height()) / 2 + 24));
        QCOMPARE(second, QPoint(40, 50));
    }
    orl::SetErrorReporter(std::move(previous));
    QVERIFY(errors.isEmpty());
}

void TestShell::okDrawnAsDefaultButton() {
    Program p;
    p.ChooseFile(p.DataFile("run1.txt"));
    // Reads the default look of both buttons as a pair, so that one comparison also shows that the
    // two do not carry it together.
    auto defaults = [](orl::TModalForm& f) {
        return QPair<bool, bool>(f.OkButton()->isDefault(), f.CancelButton()->isDefault());
    };
    using Look = QPair<bool, bool>;
    const Look okLooks(true, false), cancelLooks(false, true);
    p.Answer([&](QDialog* d) {
        auto& prompt = p.Prompt();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(prompt.ui.OKBtn));
        QCOMPARE(defaults(prompt), okLooks);
        // The default look changes nothing about the keys: with a modifier
        // held Enter does not press the default button.
        Key(d, Qt::Key_Return, Qt::ControlModifier);
        // The keypad modifier alone lets Enter through; with Shift added the key must be ignored.
        Key(d, Qt::Key_Enter, Qt::KeypadModifier | Qt::ShiftModifier);
        Key(d, Qt::Key_Return, Qt::AltModifier);
        QVERIFY(d->isVisible());
        // The focused Cancel is what Enter presses, and it looks so.
        Key(d, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(prompt.ui.CancelBtn));
        QCOMPARE(defaults(prompt), cancelLooks);
        Key(d, Qt::Key_Return, Qt::ShiftModifier);
        QVERIFY(d->isVisible());
        // In the edit field Enter presses OK.
        prompt.ui.DWedit->setFocus();
        // The field is no button, so the default look returns to OK as soon as the focus leaves
        // Cancel.
        QCOMPARE(defaults(prompt), okLooks);
        prompt.ui.DWedit->setText("50");
        Key(d, Qt::Key_Return);
    });
    p.Click(p.Main().ui.OpenFile);
    QCOMPARE(p.state.dwtime, 5e-05);
    QVERIFY(!p.state.DWCancelled);

    int result = -1;
    QObject::connect(&p.Mode(), &QDialog::finished, [&](int r) { result = r; });
    p.Answer([&](QDialog* d) {
        QCOMPARE(defaults(p.Mode()), okLooks);
        Key(d, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(d->isVisible());
        Key(d, Qt::Key_Tab);
        // The look follows the focus in the mode window too, and Enter there ends with mrCancel.
        QCOMPARE(defaults(p.Mode()), cancelLooks);
        Key(d, Qt::Key_Return);
    });
    p.Click(p.Main().ui.dwset);
    QCOMPARE(result, orl::mrCancel);
    // The next showing gives the focus back to Cancel, with the look.
    p.Answer([&](QDialog* d) {
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(p.Mode().ui.CancelBtn));
        QCOMPARE(defaults(p.Mode()), cancelLooks);
        QTest::mouseClick(p.Mode().ui.howtoinput->Item(1), Qt::LeftButton);
        // The click moves the focus from Cancel to the radio item, so OK is the default again and
        // Enter confirms the new selection.
        QCOMPARE(defaults(p.Mode()), okLooks);
        Key(d, Qt::Key_Return);
    });
    p.Click(p.Main().ui.dwset);
    QCOMPARE(result, orl::mrOk);
    QCOMPARE(p.Mode().ItemIndex(), 1);
    QVERIFY(p.script->Done());
    QVERIFY(p.errors.isEmpty());
}

// ---------------------------------------------------------------------------

void TestShell::radioGroupIndex() {
    orl::TRadioGroup group("g", {"a", "b"}, nullptr);
    QSignalSpy clicks(&group, &orl::TRadioGroup::Click);
    QCOMPARE(group.ItemIndex(), -1);
    // Pairs of the index set and the index expected. 5 is pulled down to 1, the last item, and -9
    // up to -1, nothing selected.
    const QList<QPair<int, int>> steps = {{5, 1}, {1, 1}, {0, 0}, {-9, -1}, {-1, -1}, {0, 0}};
    // Running totals after each step. A click is signalled when a different item becomes selected;
    // setting the same index again or clearing the selection adds none. The last step counts again
    // because 0 is chosen after nothing was.
    const QList<int> clickCounts = {1, 1, 2, 2, 2, 3};
    for (int i = 0; i < steps.size(); ++i) {
        group.SetItemIndex(steps[i].first);
        QCOMPARE(group.ItemIndex(), steps[i].second);
        QCOMPARE(static_cast<int>(clicks.count()), clickCounts[i]);
    }
}

void TestShell::glyphs() {
    for (orl::Glyph g : {orl::Glyph::OpenFile, orl::Glyph::SaveFile}) {
        const QImage normal = orl::GlyphImage(g);
        const QImage disabled = orl::DisabledGlyphImage(g);
        QCOMPARE(normal.size(), QSize(16, 16));
        QCOMPARE(disabled.size(), QSize(16, 16));
        QVERIFY(normal != disabled);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QColor c = disabled.pixelColor(x, y);
                // The disabled image may hold transparent and grey pixels only; a saturation of 0
                // means there is no colour left.
                QVERIFY(c.alpha() == 0 || c.saturation() == 0);
            }
    }
}

QTEST_MAIN(TestShell)
#include "test_shell.moc"
