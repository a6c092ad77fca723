#include "controls/buttonpictures.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QStyle>
#include <QWidget>

#include <array>
#include <optional>

namespace corvane {

namespace {

QIcon builtInPicture(const QWidget *widget, const char *file, QStyle::StandardPixmap standard)
{
    // The style's own pictures, read straight from its resources: asking the style would search the icon theme.
    QIcon icon;
    for (const int size : {16, 32}) {
        const QString path =
            QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png").arg(QLatin1String(file)).arg(size);
        if (QFile::exists(path))
            icon.addFile(path, QSize(size, size));
    }
    return icon.isNull() ? widget->style()->standardIcon(standard) : icon;
}

QIcon lookUpPicture(const QWidget *widget, ButtonPicture picture)
{
    // hicolor, the theme where no desktop names one, holds applications' icons only: searching it for these walks
    // every one of its folders in vain.
    const QString theme = QIcon::themeName();
    const bool themeMayHaveIt = !theme.isEmpty() && theme != QLatin1String("hicolor");
    const auto fromTheme = [themeMayHaveIt](const char *name) {
        return themeMayHaveIt ? QIcon::fromTheme(QLatin1String(name)) : QIcon();
    };
    QIcon icon;
    switch (picture) {
    case ButtonPicture::Add:
        icon = fromTheme("list-add");
        return icon.isNull() ? builtInPicture(widget, "file", QStyle::SP_FileIcon) : icon;
    case ButtonPicture::Delete:
        icon = fromTheme("list-remove");
        return icon.isNull() ? builtInPicture(widget, "trash", QStyle::SP_TrashIcon) : icon;
    case ButtonPicture::Browse:
        icon = fromTheme("document-open");
        return icon.isNull() ? builtInPicture(widget, "diropen", QStyle::SP_DirOpenIcon) : icon;
    case ButtonPicture::None:
        break;
    }
    return {};
}

// Each picture is looked up once a run and shared by every button that shows it.
class PictureCache final : public QObject {
public:
    using QObject::QObject;
    std::array<std::optional<QIcon>, 4> icons;
};

} // namespace

QIcon pictureIcon(const QWidget *widget, ButtonPicture picture)
{
    static QPointer<PictureCache> cache;
    if (!cache)
        cache = new PictureCache(QCoreApplication::instance());
    std::optional<QIcon> &icon = cache->icons[static_cast<size_t>(picture)];
    if (!icon)
        icon = lookUpPicture(widget, picture);
    return *icon;
}

} // namespace corvane
