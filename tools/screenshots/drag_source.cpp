// A stand-in for the desktop's file manager in the screenshot scripts: a small window
// showing one file; pressing the mouse on it starts dragging that file (a URI list, as
// desktop file managers offer it), so a scripted pointer can drop it on a window.
// Usage: slabkit-drag-source FILE X Y   (the window's top-left corner on the screen)
#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace {

class DragSource : public QLabel {
  public:
    explicit DragSource(const QString& file) : file_(file) {
        setText(QStringLiteral("  ") + QFileInfo(file).fileName());
        setStyleSheet("background: #FFF7D6; border: 1px solid #C88A12; font-size: 14px;");
        setWindowFlag(Qt::FramelessWindowHint);
        resize(180, 48);
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(file_)});
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
    }

  private:
    QString file_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: slabkit-drag-source FILE X Y\n");
        return 2;
    }
    DragSource source(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath());
    source.setWindowTitle("drag-source");
    source.move(std::atoi(argv[2]), std::atoi(argv[3]));
    source.show();
    return app.exec();
}
