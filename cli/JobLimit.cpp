#include "cli/JobLimit.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <algorithm>
#include <sys/resource.h>

namespace sorvane {

namespace {

int descriptorsOpen()
{
    // Less the one that lists them.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size()) - 1;
}

} // namespace

JobLimit JobLimit::ofThisMachine()
{
    const int cores = std::max(1, QThread::idealThreadCount());
    JobLimit limit{cores * 4, QCoreApplication::translate("JobLimit", "コア数 %1 の 4 倍").arg(cores)};
    struct rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        const long long left = (long long)files.rlim_cur - std::max(descriptorsOpen(), 3) - descriptorsOfTheRun;
        const int held = int(std::clamp(left / descriptorsPerConversion, 1LL, 1LL << 20));
        if (held < limit.most)
            limit = {held, QCoreApplication::translate("JobLimit", "開けるファイルの数の上限 %1 に収まる数").arg(qulonglong(files.rlim_cur))};
    }
    return limit;
}

} // namespace sorvane
