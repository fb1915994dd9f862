// The loupe's image view with a 50-megapixel photo in a 2560 × 1440 view: the repaint
// after one pan step at 100 % (dragging redraws only the visible part of the bitmap),
// and a repaint at fit, drawn from the reduced copy.
// The reference copies the same visible 2560 × 1440 pixels with a plain QPainter blit,
// the floor of any repaint at 100 %.
#include <benchmark/benchmark.h>

#include "support/WidgetBench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>

#include <cmath>
#include <memory>

#include "views/loupe/ZoomableImageView.h"

namespace {

constexpr int photoWidth = 8660;
constexpr int photoHeight = 5774;  // 50 MP
constexpr QSize viewSize(2560, 1440);

const QImage& photo() {
    static const QImage image = [] {
        QImage made(photoWidth, photoHeight, QImage::Format_RGB32);
        QRandomGenerator random(7);
        for (int y = 0; y < made.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(made.scanLine(y));
            for (int x = 0; x < made.width(); ++x) {
                const int noise = int(random.bounded(16));
                row[x] = qRgb(int(120 + 100 * std::sin(x / 400.0)) + noise,
                              int(120 + 100 * std::cos(y / 300.0)) + noise, 90 + noise);
            }
        }
        return made;
    }();
    return image;
}

std::unique_ptr<sorvela::ZoomableImageView> shownView() {
    auto view = std::make_unique<sorvela::ZoomableImageView>();
    view->resize(viewSize);
    view->show();
    view->display(photo(), photo().size());
    sorvela::bench::processEventsUntil([&] { return view->hasReducedCopies(); });
    return view;
}

void drag(QWidget* view, QEvent::Type type, QPointF at) {
    QMouseEvent event(
        type, at, view->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

void BM_PanStepRepaintAt100(benchmark::State& state) {
    auto view = shownView();
    view->perform(sorvela::ZoomRequest::Command::toggle);
    sorvela::bench::processEventsUntil([&] { return !view->isAnimating(); });
    QPointF pointer(1280, 720);
    drag(view.get(), QEvent::MouseButtonPress, pointer);
    int step = 0;
    for (auto _ : state) {
        // Back and forth, so that the view never reaches an edge.
        pointer += QPointF((step++ / 50) % 2 ? -12 : 12, 0);
        drag(view.get(), QEvent::MouseMove, pointer);
        view->repaint();
    }
    drag(view.get(), QEvent::MouseButtonRelease, pointer);
}
BENCHMARK(BM_PanStepRepaintAt100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FitRepaint(benchmark::State& state) {
    auto view = shownView();
    for (auto _ : state) {
        view->repaint();
    }
}
BENCHMARK(BM_FitRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferencePlainBlit(benchmark::State& state) {
    QImage canvas(viewSize, QImage::Format_RGB32);
    int step = 0;
    for (auto _ : state) {
        QPainter painter(&canvas);
        painter.drawImage(QPoint(0, 0), photo(),
                          QRect(QPoint(1000 + (step++ % 50) * 12, 1000), viewSize));
    }
}
BENCHMARK(BM_ReferencePlainBlit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return sorvela::bench::runWidgetBenchmarks(argc, argv);
}
