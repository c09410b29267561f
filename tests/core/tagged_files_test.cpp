#include <gtest/gtest.h>

#include "browser/listing_model.h"
#include "browser/tagged_files.h"

namespace corvane8 {
namespace {

ListedFile file(const std::string& name, std::int64_t size, std::time_t mtime,
                const std::string& folder = {}) {
  ListedFile f;
  f.name = name;
  f.size = size;
  f.mtime = mtime;
  f.folder = folder;
  return f;
}

TEST(TaggedFiles, TaggingTwiceUntagsAndTheListKeepsTaggingOrder) {
  ListingModel model;
  std::vector<ListedFile> rows;
  rows.push_back(file("b.jpg", 20, 2000));
  rows.push_back(file("a.jpg", 10, 1000));
  rows.push_back(file("c.jpg", 30, 3000));
  model.replaceRows(std::move(rows));
  TaggedFiles tags;

  tags.toggle(model, {0, 2}, "/pics");
  tags.toggle(model, {1}, "/pics");
  EXPECT_TRUE(model.record(0).tagged);
  EXPECT_EQ(model.data(model.index(1, 0), ListingModel::IconKeyRole).toString(), "dbdoc");
  ASSERT_EQ(tags.size(), 3);
  EXPECT_EQ(tags.entries()[0].path, "/pics/b.jpg");
  EXPECT_EQ(tags.entries()[2].path, "/pics/a.jpg");

  // Untagging the first leaves the others in their order; tagging it again puts it last.
  tags.toggle(model, {0}, "/pics");
  EXPECT_FALSE(model.record(0).tagged);
  EXPECT_EQ(model.data(model.index(0, 0), ListingModel::IconKeyRole).toString(), "bmp");
  EXPECT_FALSE(tags.contains("/pics/b.jpg"));
  tags.toggle(model, {0}, "/pics");
  ASSERT_EQ(tags.size(), 3);
  EXPECT_EQ(tags.entries()[0].path, "/pics/c.jpg");
  EXPECT_EQ(tags.entries()[2].path, "/pics/b.jpg");
  tags.remove("/pics/c.jpg");
  EXPECT_TRUE(tags.contains("/pics/b.jpg"));  // places after a removal still find their paths
  tags.remove("/pics/b.jpg");
  EXPECT_EQ(tags.size(), 1);
  EXPECT_EQ(tags.entries()[0].path, "/pics/a.jpg");
}

TEST(TaggedFiles, TheTaggedListsRowsCarryTheirOwnFoldersAndFigures) {
  TaggedFiles tags;
  tags.add("/pics/a.jpg", 10, 1000);
  tags.add("/trip/a.jpg", 99, 9000);  // the same name in another folder
  tags.add("/top.jpg", 5, 500);
  tags.add("/pics/a.jpg", 1, 1);  // already there: keeps its place and figures

  const std::vector<ListedFile> all = tags.rowsOfAll();
  ASSERT_EQ(all.size(), 3u);
  const struct {
    const char* name;
    const char* folder;
    std::int64_t size;
  } expected[] = {{"a.jpg", "/pics", 10}, {"a.jpg", "/trip", 99}, {"top.jpg", "/", 5}};
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].name, expected[i].name);
    EXPECT_EQ(all[i].folder, expected[i].folder);
    EXPECT_EQ(all[i].size, expected[i].size);
    EXPECT_TRUE(all[i].tagged);
    EXPECT_EQ(all[i].idd, 0);
  }
  // Whatever folder is current, a row of the tagged list names its own file.
  EXPECT_EQ(pathOfRow(all[1], "/pics"), "/trip/a.jpg");
  EXPECT_EQ(pathOfRow(all[2], "/pics"), "/top.jpg");
  EXPECT_EQ(pathOfRow(file("x.jpg", 0, 0), "/"), "/x.jpg");

  const std::vector<ListedFile> inTrip = tags.rowsIn("/trip");
  ASSERT_EQ(inTrip.size(), 1u);
  EXPECT_EQ(inTrip[0].size, 99);
  EXPECT_TRUE(tags.rowsIn("/elsewhere").empty());

  // Untagging a row of the tagged list untags the file it shows, not the current folder's.
  ListingModel model;
  model.replaceRows(tags.rowsOfAll());
  tags.toggle(model, {1}, "/pics");
  EXPECT_FALSE(tags.contains("/trip/a.jpg"));
  EXPECT_TRUE(tags.contains("/pics/a.jpg"));
}

TEST(ListingModelRows, GoneRowsShowWhyDimmedAndRenamedRowsTheirNewName) {
  ListingModel model;
  std::vector<ListedFile> rows;
  rows.push_back(file("a.jpg", 1, 1));
  rows.push_back(file("b.jpg", 2, 2));
  model.replaceRows(std::move(rows));
  (void)model.text(0, ListingModel::ColFilename);  // texts made before the change are made again
  model.setGone(0, RowGone::Deleted);
  model.setGone(1, RowGone::Moved);
  EXPECT_EQ(model.text(0, ListingModel::ColFilename), "Deleted - a.jpg");
  EXPECT_EQ(model.text(1, ListingModel::ColFilename), "Moved - b.jpg");
  EXPECT_TRUE(model.data(model.index(0, 0), Qt::ForegroundRole).isValid());
  model.setGone(0, RowGone::No);
  EXPECT_FALSE(model.data(model.index(0, 0), Qt::ForegroundRole).isValid());

  const std::vector<int> byName =
      model.sortedRows({0, 1}, ListingModel::ColFilename, Qt::AscendingOrder);
  EXPECT_EQ(byName, (std::vector<int>{0, 1}));
  model.renameRow(0, "z.jpg");
  EXPECT_EQ(model.text(0, ListingModel::ColFilename), "z.jpg");
  EXPECT_EQ(model.findName("z.jpg"), 0);
  EXPECT_EQ(model.findName("a.jpg"), -1);
  // The sort by name sees the new name (its folded key is made again).
  EXPECT_EQ(model.sortedRows({0, 1}, ListingModel::ColFilename, Qt::AscendingOrder),
            (std::vector<int>{1, 0}));
}

}  // namespace
}  // namespace corvane8
