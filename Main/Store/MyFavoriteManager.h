#pragma once

#include "Main/Store/LocalSaveModelPicModel.h"

#include <optional>
#include <string>
#include <vector>

namespace mirel {

class SQLiteManager;

// The statements of the favourites list (myFavoriteTable); class operations only.
class MyFavoriteManager {
public:
    static SQLiteManager& shareManager();
    static bool createMyFavoriteTable();
    static bool updateMyFavoriteManager(const LocalSaveModelPicModel& model);
    // A collect: true when the key is new to the favourites, false when it is one already (its
    // address is then only kept beside it); none when nothing could be written
    // (LocalPictureTable::addIfNew).
    static std::optional<bool> addMyFavoriteIfNew(const LocalSaveModelPicModel& model);
    static std::optional<LocalSaveModelPicList> findMyFavoriteManager(const std::string& imageName);
    static bool findIsExistdMyFavoriteManager(const std::string& imageName);
    // Whether the favourites hold a picture, by its key once known or by the address it was
    // collected from: a list shows a line's state without working its key out.
    static bool isFavouritePicture(const std::string& imageName, const std::string& address);
    static std::optional<LocalSaveModelPicList> findAllMyFavoriteManager();
    static bool deleteMyFavoriteRowManager(const LocalSaveModelPicModel& model);
    static bool deleteMyFavoriteManager();
    // Every address a favourite was collected from, read on a connection of the caller's own
    // (any thread): the downloads the image cache keeps whatever its bound. None when the
    // database cannot be read.
    static std::optional<std::vector<std::string>> collectedAddresses();
};

} // namespace mirel
