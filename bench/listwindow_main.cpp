// The list window with a long list: how long adding, moving and deleting take
// through its buttons once it holds thousands of entries.
//
//   sorvane_bench_listwindow [ENTRIES]     (default 2000)
//
// Prints one line per operation: the median and the worst of its repetitions
// in milliseconds, from the click to the end of the repaint.
#include "ui/ListWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace sorvane;

namespace {

void report(const char *what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-28s median %7.3f ms   worst %7.3f ms   (%zu times)\n", what, ms[ms.size() / 2], ms.back(),
                ms.size());
}

std::vector<double> timeIt(int times, const std::function<void()> &action)
{
    std::vector<double> ms;
    for (int i = 0; i < times; ++i) {
        QElapsedTimer clock;
        clock.start();
        action();
        QApplication::processEvents();   // the repaint that follows
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int entries = argc > 1 ? std::atoi(argv[1]) : 2000;
    RecordingList model;
    ListWindow form(model);
    form.setModal(false);
    form.show();
    auto click = [&form](const char *name) {
        QTest::mouseClick(form.findChild<QPushButton *>(QLatin1String(name)), Qt::LeftButton);
    };

    report("fill (append one entry)", timeIt(entries, [&] {
               form.list().append("/home/user/音楽/曲 " + QByteArray::number(form.list().count()) + ".mid");
           }));
    form.selectPosition(entries / 2);
    report("↑ in the middle", timeIt(200, [&] { click("moveUpButton"); }));
    report("↓ in the middle", timeIt(200, [&] { click("moveDownButton"); }));
    form.selectPosition(entries - 1);
    report("↑ from the end", timeIt(200, [&] { click("moveUpButton"); }));
    report("削除 in the middle", timeIt(200, [&] {
               form.selectPosition(form.list().count() / 2);
               click("deleteButton");
           }));
    report("append at the end", timeIt(200, [&] { form.list().append("/home/user/音楽/more.mid"); }));
    report("クリア", timeIt(1, [&] { click("clearButton"); }));
    return 0;
}
