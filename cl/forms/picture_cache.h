// Pictures from files and downloaded data: JPEG and BMP through Qt's
// readers, GIF through the client's own reader (core/gif.h) as 8-bit BMP
// frames; a cache that loads each file name once for the process.
#pragma once

#include "DComponents/DPicture.h"

#include <memory>
#include <string>
#include <vector>

namespace cl {

std::unique_ptr<DPicture> CreatePictureFromBmpData(const std::string& data);
std::unique_ptr<DPicture> LoadPictureFile(const std::string& name);
// By the name's extension: .jpg, .jpeg, .bmp or .gif (the first frame, its
// transparent colour 0xFFFFFE made transparent).
std::unique_ptr<DPicture> LoadPicture(const std::string& name);
// Found by the name exactly as passed; the cache keeps the picture.
DPicture* LoadPictureAndCache(const std::string& name);
void FreePictureCache();
// The pictures of downloaded data of a content type, with their delays in
// milliseconds (at least 50 for animation frames); true when one was made.
// Passes through the data folder's temp_image122.* (0600), removed after.
bool DataToPictures(const std::string& data, const std::string& type,
                    std::vector<std::unique_ptr<DPicture>>& pictures, std::vector<int>& delays, int& loop);
// The temporary file of a conversion with that extension.
std::string TempPictureFile(const std::string& extension);

}  // namespace cl
