/*
 * Times how long FileScanner::collect takes to walk a temporary folder tree, against spawning find
 * over the same tree and reading all of its output. Both benchmarks share the tree built by
 * tree(), which is made on first use and reused for the rest of the run. Each benchmark calls its
 * path once before the timed loop, so both start with the tree already in the file system cache.
 * The expected counts come from the constants below, so a scan that finds the wrong number of
 * photos stops its run with an error.
 */
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <memory>

#include "services/FileScanner.h"
#include "support/WidgetBench.h"

// Declared here so posix_spawnp can pass this process's environment to find.
extern char** environ;

namespace {

// These constants set both the tree's size and the expected counts: 200 × 100 = 20,000 media files
// for the scan, and 200 × 200 = 40,000 files for find.
constexpr int folderCount = 200;
constexpr int mediaPerFolder = 100;
constexpr int otherPerFolder = 100;

// A card-like tree made once per run: 200 folders, each with 100 photos and videos
// and 100 other files (sidecars, thumbnails, notes), so half the entries are skipped
// by their extension alone.
const QString& tree() {
    // The static pointer keeps the directory until the program exits; QTemporaryDir then removes
    // it with its contents.
    static std::unique_ptr<QTemporaryDir> dir;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        const char* media[] = {"JPG", "CR3", "NEF", "HEIC", "MP4"};
        const char* other[] = {"xmp", "THM", "txt", "png", "dat"};
        for (int f = 0; f < folderCount; ++f) {
            // Folders are named 100CANON to 299CANON under DCIM.
            const QString folder = dir->filePath(QString("DCIM/%1CANON").arg(100 + f));
            QDir().mkpath(folder);
            for (int i = 0; i < mediaPerFolder; ++i) {
                // i % 5 cycles the extensions, so each folder gets 20 files of each media kind;
                // media and other files share names like IMG_7 and differ only in extension.
                QFile file(QString("%1/IMG_%2.%3").arg(folder).arg(i).arg(media[i % 5]));
                file.open(QIODevice::WriteOnly);
                file.write("x");
            }
            for (int i = 0; i < otherPerFolder; ++i) {
                QFile file(QString("%1/IMG_%2.%3").arg(folder).arg(i).arg(other[i % 5]));
                file.open(QIODevice::WriteOnly);
                file.write("x");
            }
        }
    }
    // The path is read once, after the tree exists, and kept for later calls.
    static const QString path = dir->path();
    return path;
}

void BM_ScanFolderTree(benchmark::State& state) {
    const QString root = tree();
    sorvela::FileScanner::collect(root);  // warm the cache as find is warmed below
    for (auto _ : state) {
        const auto photos = sorvela::FileScanner::collect(root);
        // 200 × 100 = 20,000 media files are expected.
        if (photos.size() != folderCount * mediaPerFolder) {
            state.SkipWithError("wrong number of photos");
        }
        benchmark::DoNotOptimize(photos.data());
    }
    state.SetItemsProcessed(state.iterations() * folderCount * mediaPerFolder);
}
BENCHMARK(BM_ScanFolderTree)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs find on the same tree, reading its whole output: the reference the scan is held
// against (it stats every file, the scan only the media files, but the scan also sorts).
qint64 runFind(const QByteArray& root) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, stdout becomes the pipe's write end and both original ends are closed, so only
    // stdout holds the write end and the parent sees end of file once find exits.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    char find[] = "find";
    char type[] = "-type";
    char f[] = "f";
    char printf[] = "-printf";
    // Printing size and modification time makes find stat every file.
    char format[] = "%s %T@\n";
    // argv needs non-const char pointers, so the root is copied into a buffer that can give one.
    QByteArray rootCopy = root;
    char* argv[] = {find, rootCopy.data(), type, f, printf, format, nullptr};
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "find", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed, or read would never see end of file and the loop
    // would block.
    close(pipeEnds[1]);
    qint64 total = 0;
    std::array<char, 1 << 16> buffer;
    for (ssize_t n; (n = read(pipeEnds[0], buffer.data(), buffer.size())) > 0;) {
        total += n;
    }
    close(pipeEnds[0]);
    // On a failed spawn nothing writes to the pipe, so the read loop above ends at once and -1 is
    // returned.
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    // Reaps the child so each run leaves no zombie process.
    waitpid(child, &status, 0);
    return total;
}

void BM_FindReference(benchmark::State& state) {
    const QByteArray root = QFile::encodeName(tree());
    runFind(root);
    for (auto _ : state) {
        // A failed spawn (-1) or empty output (0) both count as find not having run.
        if (runFind(root) <= 0) {
            state.SkipWithError("find did not run");
        }
    }
    state.SetItemsProcessed(state.iterations() * folderCount * (mediaPerFolder + otherPerFolder));
}
BENCHMARK(BM_FindReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return sorvela::bench::runCoreBenchmarks(argc, argv); }
