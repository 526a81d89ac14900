/*
 * Turns files and downloaded bytes into DPicture objects. LoadPicture chooses the way by the name:
 * JPEG and BMP go to LoadPictureFile, while a GIF is first converted to BMP bytes for
 * CreatePictureFromBmpData. LoadPictureAndCache keeps what LoadPicture made in one list shared by
 * the whole process. DataToPictures writes its data to a temporary file, decodes that and removes
 * it again.
 */
#include "forms/picture_cache.h"

#include "core/files.h"
#include "core/gif.h"
#include "core/log.h"
#include "core/paths.h"
#include "forms/qtext.h"

#include <QImageReader>
#include <algorithm>
#include <cctype>

namespace cl {

namespace {

// The picture is held by pointer, so addresses handed out stay good when the vector grows and
// moves its entries.
struct PictureCacheEntry {
    std::string name;
    std::unique_ptr<DPicture> picture;
};
// A static inside the function is built at first use, so the cache is ready even for a call made
// while other statics are still being set up.
std::vector<PictureCacheEntry>& picture_cache() {
    static std::vector<PictureCacheEntry> cache;
    return cache;
}

std::string lower(std::string s) {
    // tolower is undefined for negative values, which a plain char can hold for bytes above 127;
    // hence the unsigned char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Reads through Qt's reader of that format; none (logged) when it cannot.
std::unique_ptr<DPicture> read_picture(QImageReader& reader) {
    auto picture = std::make_unique<DPicture>();
    if (!reader.read(&picture->image)) {
        LogError("Load Failed (%s)\n", StdStr(reader.errorString()).c_str());
        return nullptr;
    }
    return picture;
}

constexpr QRgb kGifTransparent = 0xFFFFFEu;  // 0x00BBGGRR: red 254, green 255, blue 255

}  // namespace

std::string TempPictureFile(const std::string& extension) { return PathFile("temp_image122" + extension); }

std::unique_ptr<DPicture> CreatePictureFromBmpData(const std::string& data) {
    LogDebug("CreatePictureFromBmpData(%d)", static_cast<int>(data.size()));
    auto picture = std::make_unique<DPicture>();
    picture->image = QImage::fromData(reinterpret_cast<const uchar*>(data.data()), static_cast<int>(data.size()), "BMP");
    if (picture->image.isNull()) {
        LogError("Load Failed (%s)\n", "not a BMP image");
        return nullptr;
    }
    return picture;
}

std::unique_ptr<DPicture> LoadPictureFile(const std::string& name) {
    if (name.find(".b55mp") != std::string::npos) {
        LogDebug("Loading [%s]", name.c_str());
        std::string bytes;
        // A file that cannot be read gives an empty picture here, not null; bytes that do not
        // decode give null.
        if (!LoadFile(name, bytes)) return std::make_unique<DPicture>();
        LogDebug("Loaded OK %d", static_cast<int>(bytes.size()));
        return CreatePictureFromBmpData(bytes);
    }
    // The decoder goes by the extension: JPEG or BMP.
    std::string l = lower(name);
    // The length is tested first: on a shorter name size() - 4 would wrap round and compare()
    // would throw.
    bool jpeg = l.size() >= 4 && (l.compare(l.size() - 4, 4, ".jpg") == 0 ||
                                  (l.size() >= 5 && l.compare(l.size() - 5, 5, ".jpeg") == 0));
    QImageReader reader(QStr(name), jpeg ? "jpeg" : "bmp");
    return read_picture(reader);
}

std::unique_ptr<DPicture> LoadPicture(const std::string& name) {
    // Only the lowered copy is searched, so "A.GIF" counts as a GIF; the file is opened by the
    // name as passed.
    std::string l = lower(name);
    if (l.find(".jpg") != std::string::npos || l.find(".jpeg") != std::string::npos ||
        l.find(".bmp") != std::string::npos)
        return LoadPictureFile(name);
    if (l.find(".gif") == std::string::npos) return nullptr;
    std::string bmp = GifFileToBmp(name, kGifTransparent);
    if (bmp.empty()) return nullptr;
    auto picture = CreatePictureFromBmpData(bmp);
    if (!picture) return nullptr;
    // The transparent colour becomes transparent pixels.
    QImage& image = picture->image;
    // The loop needs four bytes a pixel and an alpha byte to clear, which 8-bit palette pixels do
    // not have.
    image = image.convertToFormat(QImage::Format_ARGB32);
    // The colour of kGifTransparent in Qt's byte order: 0xFFFFFE there is 0xFFFEFFFF here. The
    // compare masks the alpha off both sides.
    const QRgb key = qRgb(0xFE, 0xFF, 0xFF);
    for (int y = 0; y < image.height(); y++) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); x++)
            if ((line[x] & 0xFFFFFFu) == (key & 0xFFFFFFu)) line[x] = 0;
    }
    return picture;
}

// The caller borrows the pointer and must not delete it; changes made to the picture show up for
// later callers of the same name. A failed load is not remembered, so the next call tries the file
// again.
DPicture* LoadPictureAndCache(const std::string& name) {
    for (auto& e : picture_cache())
        if (e.name == name) return e.picture.get();
    auto picture = LoadPicture(name);
    if (!picture) return nullptr;
    picture_cache().push_back({name, std::move(picture)});
    return picture_cache().back().picture.get();
}

// Ends every pointer LoadPictureAndCache has returned; a later call loads the file anew.
void FreePictureCache() { picture_cache().clear(); }

bool DataToPictures(const std::string& data, const std::string& type,
                    std::vector<std::unique_ptr<DPicture>>& pictures, std::vector<int>& delays, int& loop) {
    pictures.clear();
    delays.clear();
    LogDebug("DataToImage {%s}", type.c_str());
    std::string t = lower(type);
    // The type is matched by parts, so "image/jpeg" and "image/jpg" both become .jpg, while
    // "image/png" ends in the unknown branch.
    if (t.find("image") == std::string::npos) return false;
    std::string extension;
    if (t.find("jpg") != std::string::npos || t.find("jpeg") != std::string::npos) {
        extension = ".jpg";
    } else if (t.find("gif") != std::string::npos) {
        extension = ".gif";
    } else if (t.find("bmp") != std::string::npos || t.find("bitmap") != std::string::npos) {
        extension = ".bmp";
    } else {
        LogError("Unknown content-type {%s}", type.c_str());
        return false;
    }
    const std::string temp = TempPictureFile(extension);
    if (!SaveFile(temp, data, true)) {
        if (extension == ".jpg") LogError("failed Saved as {%s%s}", PathFile("temp_image122").c_str(), extension.c_str());
        // Removed after a failed save too, so that nothing partly written stays behind.
        RemoveFile(temp);
        return false;
    }
    if (extension != ".gif") {
        auto picture = LoadPictureFile(temp);
        RemoveFile(temp);
        if (!picture) return false;
        pictures.push_back(std::move(picture));
        // A still picture gets a delay of 0 to keep both lists equally long; loop stays as the
        // caller had it.
        delays.push_back(0);
        return true;
    }
    std::vector<int> hundredths;
    auto frames = GifFileToBmpFrames(temp, 0xFFFFFF, hundredths, 100, loop);
    // The frames are in memory by now, so the file can go before they are decoded.
    RemoveFile(temp);
    LogDebug("num=%d loopcount=%d", static_cast<int>(frames.size()), loop);
    pictures.clear();
    delays.clear();
    for (size_t i = 0; i < frames.size(); i++) {
        auto picture = CreatePictureFromBmpData(frames[i]);
        // The first bad frame ends the animation, but the frames before it are kept with their
        // delays, and the result is still true if there are any.
        if (!picture) break;
        LogDebug("frame %d width=%d height=%d", static_cast<int>(i), picture->Width(), picture->Height());
        pictures.push_back(std::move(picture));
        // Hundredths of a second to milliseconds: 7 becomes 70, while 3 becomes 30 and is raised
        // to 50 below.
        int ms = hundredths[i] * 10;
        LogDebug("ok on %d %d\n", static_cast<int>(i), ms);
        delays.push_back(std::max(ms, 50));
    }
    return !pictures.empty();
}

}  // namespace cl
