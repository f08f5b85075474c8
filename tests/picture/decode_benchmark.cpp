// Decoding speed and peak memory of the largest photo (17.9 megapixels, from
// mate-backgrounds), beside the JPEG library's own djpeg doing the same
// quantised decode in the same run. Run by hand, best from the release build:
//   picture_decode_benchmark [PICTURE.jpg]
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "picture/decoder.h"
#include "platform/linux/user/messagebox.h"
#include "platform/winapi.h"

namespace {
std::string picture = "/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg";

// The same 236 colours the decoder asks for, so both sides quantise alike. Output goes to
// /dev/null, which keeps the cost of storing a file out of the time.
std::string djpegCommand() {
    return "djpeg -colors 236 -bmp -outfile /dev/null " + picture;
}

struct Slide {
    std::unique_ptr<SlideRecord> record = std::make_unique<SlideRecord>();
    Slide() { std::snprintf(record->mediaPath, sizeof record->mediaPath, "%s", picture.c_str()); }
    ~Slide() {
        if (record->picturePalette)
            DeleteObject(record->picturePalette);
        // A non-zero pixelsSize is the sign that the record owns a malloc'd buffer. free() accepts
        // null, so a size set without a buffer does no harm.
        if (record->pixelsSize)
            std::free(record->pixels);
    }
};

void decodePictureBenchmark(benchmark::State& state) {
    for (auto _ : state) {
        // Built and destroyed inside the timed loop, so each iteration starts from a fresh record
        // and also pays for releasing the picture; otherwise five pictures would pile up.
        Slide slide;
        if (!decodePicture(*slide.record))
            state.SkipWithError("decodePicture failed");
        benchmark::DoNotOptimize(slide.record->pixels);
    }
}
BENCHMARK(decodePictureBenchmark)->Unit(benchmark::kMillisecond)->Iterations(5);

void djpegBenchmark(benchmark::State& state) {
    const std::string command = djpegCommand();
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("djpeg failed");
    }
}
BENCHMARK(djpegBenchmark)->Unit(benchmark::kMillisecond)->Iterations(5);

// Keeps each benchmark's time per iteration for the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        // Real time, because djpeg works in a child process whose processor time the benchmark
        // would not count as its own. Both benchmarks report in milliseconds, so the units cancel
        // in the ratio.
        for (const Run& run : runs)
            seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The colon belongs to the prefix, so a longer field name that merely starts the same does not
    // match. A field that is not found gives -1.
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    }
    return -1;
}

// The memory one decode adds at its peak, in a child process of its own:
// the high-water mark minus what was resident before.
long decodePeakKilobytes() {
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    // A fresh process keeps the peaks of the benchmark's earlier decodes out of the high-water
    // mark.
    const pid_t child = fork();
    if (child == 0) {
        const long before = statusKilobytes("VmRSS");
        {
            Slide slide;
            decodePicture(*slide.record);
        }
        const long added = statusKilobytes("VmHWM") - before;
        if (write(channel[1], &added, sizeof added) != sizeof added)
            _exit(1);
        // _exit leaves out the parent's exit handlers and the buffered output copied by fork,
        // which would otherwise be printed twice.
        _exit(0);
    }
    // The parent must drop its own write end before reading: if the child died without writing,
    // read would otherwise wait for ever instead of returning 0.
    close(channel[1]);
    long added = -1;
    if (read(channel[0], &added, sizeof added) != sizeof added)
        added = -1;
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return added;
}

long djpegPeakKilobytes() {
    const pid_t child = fork();
    if (child == 0) {
        execlp("djpeg", "djpeg", "-colors", "236", "-bmp", "-outfile", "/dev/null", picture.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return usage.ru_maxrss;
}
}  // namespace

int main(int argc, char** argv) {
    // Takes the benchmark flags out of argv first, so what is left in argv[1] is the picture.
    benchmark::Initialize(&argc, argv);
    if (argc > 1)
        picture = argv[1];
    setMessageBoxMode(MessageBoxMode::standardError);

    // Proves the picture decodes before anything is timed, and supplies its size. It lives to the
    // end of main because header refers into it.
    Slide probe;
    if (!decodePicture(*probe.record)) {
        std::fprintf(stderr, "cannot decode %s\n", picture.c_str());
        return 1;
    }
    const BITMAPINFOHEADER& header = probe.record->pictureHeader;
    const double megapixels = double(header.biWidth) * header.biHeight / 1e6;
    std::printf("%s: %d x %d, %.1f megapixels, DIB %.1f MB\n", picture.c_str(), int(header.biWidth),
                int(header.biHeight), megapixels, probe.record->pixelsSize / 1e6);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Iterations(5) adds "/iterations:5" to the registered name. If a filter left a benchmark out,
    // the lookup yields 0 and the ratio is not printed.
    const double ours = reporter.seconds["decodePictureBenchmark/iterations:5"];
    const double theirs = reporter.seconds["djpegBenchmark/iterations:5"];
    if (ours > 0 && theirs > 0)
        std::printf("decodePicture / djpeg time: %.3f (target <= 1.05)\n", ours / theirs);

    const long decodePeak = decodePeakKilobytes();
    const long djpegPeak = djpegPeakKilobytes();
    // Three bytes a pixel: 5640 x 3172 is 17.9 megapixels, so 53.7 MB.
    const double fullColour = megapixels * 3;
    std::printf(
        "peak memory added by one decode: %.1f MB (djpeg process peak %.1f MB; a full-colour copy alone "
        "would be %.1f MB)\n",
        decodePeak * 1024 / 1e6, djpegPeak * 1024 / 1e6, fullColour);
    return 0;
}
