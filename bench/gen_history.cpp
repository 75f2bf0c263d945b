// Fills a canteen database file with a realistic history, for benchmarks and for trying the
// report screens on a big shop: by default five years of a busy canteen (about 550 bills a day,
// 1 to 6 lines each), 300 products, daily production entries, 200 raw materials with 10 to 20
// purchases a day (1 to 8 lines each), the daily ingredient issue, recipes for most products
// (2 to 6 materials each; one product in seven has none), expenses and one user ("admin" / "admin").
//
//   gen_history <file.db> [--years N] [--bills-per-day N] [--products N] [--materials N]
//               [--end yyyy-MM-dd] [--seed N]
//
// The tables are made by the program's own schema step; every row is written in the forms the
// program writes (invoice dates "dd/MM/yyyy hh:mm AP", production moments in ISO local form),
// with the day (and a bill's minute) the program keeps beside each date text.
#include "core/dates.h"
#include "database/db_helper.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

// Defaults describe five years of a busy canteen ending today. parseArgs overwrites a field only
// when its option is given.
struct Options {
    QString path;
    int years = 5;
    int billsPerDay = 550;
    int products = 300;
    int materials = 200;
    QDate end = QDate::currentDate();
    // A fixed default seed makes repeated runs with the same options and end day write the same
    // rows, because every random draw below comes from generators seeded from it.
    unsigned seed = 20250305;
};

// Printed whenever parseArgs rejects the command line; main then returns 2.
void usage()
{
    std::fprintf(stderr, "usage: gen_history <file.db> [--years N] [--bills-per-day N] [--products N]"
                         " [--materials N] [--end yyyy-MM-dd] [--seed N]\n");
}

// Walks the arguments after the program name. Any unknown option, missing or non-numeric value,
// second positional path, or count below 1 yields nullopt, and the caller prints the usage.
std::optional<Options> parseArgs(const QStringList &args)
{
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        // Advances i past the value it returns, so an option's value is never read again as an
        // argument. When no value follows, it returns an empty string and sets ok to false.
        auto next = [&](bool &ok) {
            ok = i + 1 < args.size();
            return ok ? args[++i] : QString();
        };
        bool ok = true;
        // toInt overwrites ok, so a missing value still fails here, because the empty string from
        // next does not parse as a number.
        if (a == QLatin1String("--years"))
            o.years = next(ok).toInt(&ok);
        else if (a == QLatin1String("--bills-per-day"))
            o.billsPerDay = next(ok).toInt(&ok);
        else if (a == QLatin1String("--products"))
            o.products = next(ok).toInt(&ok);
        else if (a == QLatin1String("--materials"))
            o.materials = next(ok).toInt(&ok);
        else if (a == QLatin1String("--seed"))
            o.seed = next(ok).toUInt(&ok);
        else if (a == QLatin1String("--end")) {
            // An empty or misshapen value gives an invalid QDate, which the next line turns into a
            // failure.
            o.end = QDate::fromString(next(ok), QStringLiteral("yyyy-MM-dd"));
            ok = ok && o.end.isValid();
        } else if (a.startsWith(QLatin1String("--")) || !o.path.isEmpty())
            ok = false;
        else
            o.path = a;
        // Stops at the first bad argument rather than collecting errors.
        if (!ok)
            return std::nullopt;
    }
    // Years, bills, products and materials must each be at least 1, because the generation below
    // cycles and indexes by these counts and the sales loop indexes the product list.
    if (o.path.isEmpty() || o.years < 1 || o.billsPerDay < 1 || o.products < 1 || o.materials < 1)
        return std::nullopt;
    return o;
}

// Menu of a large Indian canteen: name and a typical price in rupees.
struct MenuItem {
    const char *name;
    int price;
};
// Product i takes entry i mod 87 of these 87 entries, with its price scaled by the product's
// variant.
const MenuItem kMenu[] = {
    {"Tea", 12},
    {"Masala Tea", 15},
    {"Ginger Tea", 15},
    {"Green Tea", 20},
    {"Filter Coffee", 20},
    {"Cold Coffee", 45},
    {"Sweet Lassi", 35},
    {"Mango Lassi", 50},
    {"Buttermilk", 15},
    {"Lemon Soda", 25},
    {"Fresh Lime Water", 20},
    {"Rose Milk", 30},
    {"Badam Milk", 35},
    {"Hot Chocolate", 50},
    {"Mineral Water", 20},
    {"Idli Sambar", 35},
    {"Medu Vada", 35},
    {"Sambar Vada", 40},
    {"Plain Dosa", 45},
    {"Masala Dosa", 60},
    {"Mysore Masala Dosa", 70},
    {"Rava Dosa", 60},
    {"Onion Rava Dosa", 70},
    {"Set Dosa", 55},
    {"Paper Dosa", 65},
    {"Onion Uttapam", 60},
    {"Tomato Uttapam", 60},
    {"Upma", 35},
    {"Ven Pongal", 45},
    {"Lemon Rice", 45},
    {"Curd Rice", 45},
    {"Tamarind Rice", 45},
    {"Bisi Bele Bath", 55},
    {"Chole Bhature", 80},
    {"Rajma Chawal", 80},
    {"Aloo Paratha", 50},
    {"Paneer Paratha", 70},
    {"Gobi Paratha", 55},
    {"Poori Bhaji", 55},
    {"Dal Tadka", 70},
    {"Dal Makhani", 90},
    {"Paneer Butter Masala", 120},
    {"Kadai Paneer", 120},
    {"Mix Veg Curry", 90},
    {"Veg Biryani", 100},
    {"Jeera Rice", 70},
    {"Veg Pulao", 80},
    {"Tawa Roti", 12},
    {"Butter Naan", 35},
    {"Samosa", 15},
    {"Vada Pav", 20},
    {"Pav Bhaji", 70},
    {"Misal Pav", 60},
    {"Kachori", 20},
    {"Khaman Dhokla", 40},
    {"Kanda Poha", 30},
    {"Sabudana Khichdi", 45},
    {"Bread Pakora", 25},
    {"Onion Bhaji", 35},
    {"Veg Sandwich", 40},
    {"Grilled Sandwich", 60},
    {"Cheese Sandwich", 55},
    {"Veg Puff", 25},
    {"Egg Puff", 30},
    {"Veg Frankie", 55},
    {"Paneer Roll", 75},
    {"Masala Maggi", 45},
    {"Veg Momos", 60},
    {"French Fries", 60},
    {"Veg Thali", 110},
    {"Mini Meals", 80},
    {"Special Thali", 150},
    {"Egg Curry Rice", 90},
    {"Chicken Biryani", 160},
    {"Egg Biryani", 120},
    {"Fish Curry Rice", 150},
    {"Chicken Curry", 140},
    {"Gulab Jamun", 30},
    {"Rasgulla", 30},
    {"Jalebi", 35},
    {"Rice Kheer", 40},
    {"Gajar Halwa", 50},
    {"Shrikhand", 45},
    {"Ice Cream Cup", 40},
    {"Malai Kulfi", 45},
    {"Rava Kesari", 35},
    {"Besan Ladoo", 25},
};
// Variant names, with their price factors at the same index in kVariantPrice. Product i uses
// variant (i / 87) mod 7, so the default 300 products are the plain menu, then Parcel, then Large,
// then the first 39 entries as Combo.
const char *const kVariants[] = {"", " (Parcel)", " (Large)", " Combo", " (Jain)", " (Half)", " Special"};
// Factors apply to the menu price before rounding to 5 rupees. Parcel costs 10 percent more and
// Half 40 percent less.
const double kVariantPrice[] = {1.0, 1.1, 1.4, 1.6, 1.05, 0.6, 1.3};

struct MaterialItem {
    const char *name;
    const char *unit;
    int price;
};
// Material i takes entry i mod 58 of these 58 entries and grade (i / 58) mod 5. The default 200
// materials are therefore the plain list, then Premium, then Wholesale, then the first 26 entries
// as Organic.
const MaterialItem kMaterials[] = {
    {"Rice", "kg", 55},
    {"Wheat Flour", "kg", 40},
    {"Maida", "kg", 38},
    {"Rava", "kg", 45},
    {"Besan", "kg", 90},
    {"Urad Dal", "kg", 130},
    {"Toor Dal", "kg", 150},
    {"Moong Dal", "kg", 120},
    {"Chana", "kg", 90},
    {"Rajma", "kg", 140},
    {"Poha", "kg", 60},
    {"Sabudana", "kg", 80},
    {"Sugar", "kg", 44},
    {"Salt", "kg", 20},
    {"Sunflower Oil", "litre", 150},
    {"Ghee", "kg", 600},
    {"Butter", "kg", 520},
    {"Milk", "litre", 56},
    {"Curd", "kg", 70},
    {"Paneer", "kg", 380},
    {"Cheese", "kg", 480},
    {"Potato", "kg", 30},
    {"Onion", "kg", 35},
    {"Tomato", "kg", 40},
    {"Green Chilli", "kg", 80},
    {"Ginger", "kg", 160},
    {"Garlic", "kg", 200},
    {"Coriander", "bunch", 10},
    {"Curry Leaves", "bunch", 5},
    {"Cabbage", "kg", 30},
    {"Carrot", "kg", 50},
    {"Capsicum", "kg", 80},
    {"Cauliflower", "pcs", 40},
    {"Green Peas", "kg", 90},
    {"Lemon", "pcs", 5},
    {"Coconut", "pcs", 30},
    {"Tea Powder", "kg", 480},
    {"Coffee Powder", "kg", 800},
    {"Bread", "packet", 40},
    {"Pav", "packet", 30},
    {"Eggs", "tray", 180},
    {"Chicken", "kg", 240},
    {"Fish", "kg", 300},
    {"Turmeric Powder", "kg", 260},
    {"Chilli Powder", "kg", 320},
    {"Garam Masala", "kg", 700},
    {"Cumin Seeds", "kg", 450},
    {"Mustard Seeds", "kg", 120},
    {"Tamarind", "kg", 180},
    {"Jaggery", "kg", 70},
    {"Cashew", "kg", 900},
    {"Raisins", "kg", 400},
    {"Mango Pulp", "tin", 150},
    {"Ice Cream", "litre", 220},
    {"Gas Cylinder", "pcs", 1800},
    {"Paper Plates", "packet", 90},
    {"Parcel Boxes", "packet", 250},
    {"Tissue Paper", "packet", 60},
};
// Grades of one material that a big kitchen buys side by side.
const char *const kGrades[] = {"", " (Premium)", " (Wholesale)", " (Organic)", " (Local)"};
// Purchases pick one of these nine by index, and the index also decides the contact number written
// for it.
const char *const kSuppliers[] = {"Shree Ganesh Traders", "Patil Wholesale",  "Fresh Farm Vegetables",
                                  "Gokul Dairy",          "Annapurna Stores", "Metro Cash and Carry",
                                  "Sai Gas Agency",       "Royal Spices",     "City Poultry"};
// Daily running costs draw their type uniformly from these ten.
const char *const kExpenseTypes[] = {"Vegetables", "Milk",        "Gas",       "Electricity", "Water",
                                     "Cleaning",   "Maintenance", "Transport", "Stationery",  "Miscellaneous"};
// The expense loop draws an index from 0 to 5, which matches these six names.
const char *const kStaff[] = {"Ramesh", "Suresh", "Lakshmi", "Imran", "Priya", "Ganesh"};

// Time of a bill in minutes after midnight: breakfast, lunch, evening snacks and a steady trickle.
int billMinute(std::mt19937 &rng)
{
    // Weights 25, 40, 25 and 10 choose breakfast, lunch, evening or all-day, so four bills in ten
    // fall in the lunch peak.
    std::discrete_distribution<int> part({25, 40, 25, 10});
    switch (part(rng)) {
    // Normal around 9:00 with a 45 minute spread, clamped into the opening hours 7:00 (420) to
    // 21:59 (1319). A draw of 6:30 therefore becomes 7:00.
    case 0: return std::clamp(int(std::normal_distribution<double>(9 * 60, 45)(rng)), 7 * 60, 21 * 60 + 59);
    // Lunch peak centred at 13:20 (800) with a 50 minute spread.
    case 1: return std::clamp(int(std::normal_distribution<double>(13 * 60 + 20, 50)(rng)), 7 * 60, 21 * 60 + 59);
    case 2: return std::clamp(int(std::normal_distribution<double>(17 * 60 + 15, 45)(rng)), 7 * 60, 21 * 60 + 59);
    // The trickle is uniform over the whole open day and needs no clamp.
    default: return std::uniform_int_distribution<int>(7 * 60, 21 * 60 + 59)(rng);
    }
}

// Thin wrapper over one connection. Every failure prints the driver's message and ends the process
// with status 1, so the open transaction is never committed after an error.
class Writer {
public:
    explicit Writer(QSqlDatabase db)
        : m_db(db)
    {
    }
    QSqlQuery prepare(const QString &sql)
    {
        QSqlQuery q(m_db);
        if (!q.prepare(sql))
            fail(q);
        return q;
    }
    // Binds positionally, so values must follow the order of the statement's placeholders. One
    // prepared query is reused for every row of its table.
    static void run(QSqlQuery &q, const QVariantList &values)
    {
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values[i]);
        // Any failing row stops the whole run; no row is skipped.
        if (!q.exec())
            fail(q);
    }
    static void fail(const QSqlQuery &q)
    {
        std::fprintf(stderr, "database error: %s\n", qPrintable(q.lastError().text()));
        std::exit(1);
    }
    void exec(const QString &sql)
    {
        QSqlQuery q(m_db);
        if (!q.exec(sql))
            fail(q);
    }

private:
    QSqlDatabase m_db;
};

} // namespace

// Builds a throwaway database with the program's schema and copies it to the target path. It then
// fills the copy day by day inside one transaction and prints a summary line.
int main(int argc, char **argv)
{
    // The application object supplies the argument list read below.
    QCoreApplication app(argc, argv);
    const auto parsed = parseArgs(app.arguments());
    if (!parsed) {
        usage();
        // Status 2 means a bad command line; status 1 means a file or database failure.
        return 2;
    }
    const Options opt = *parsed;
    QElapsedTimer timer;
    timer.start();

    // The schema comes from the program itself: an empty database is made in a scratch home and
    // copied to the target, then filled through a connection of our own.
    QTemporaryDir scratch;
    // Points the XDG data home at the scratch directory and sets the organization and application
    // names before the helper's database is first opened, so the empty database is made there and
    // not in a real user's data.
    qputenv("XDG_DATA_HOME", scratch.path().toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("Bresnova"));
    QCoreApplication::setApplicationName(QStringLiteral("CanteenGenerator"));
    try {
        // Opening the helper's database runs the program's own schema step. This call and
        // insertUser report failures by throwing DbError.
        DBHelper::database();
        // Creates the single login account, admin with password admin, through the program's own
        // user insert.
        DBHelper::insertUser({{QStringLiteral("business_name"), QStringLiteral("Sunrise Canteen")},
                              {QStringLiteral("username"), QStringLiteral("admin")},
                              {QStringLiteral("password"), QStringLiteral("admin")},
                              {QStringLiteral("full_name"), QStringLiteral("Asha Verma")},
                              {QStringLiteral("email"), QStringLiteral("asha@example.com")},
                              {QStringLiteral("mobile"), QStringLiteral("9876543210")},
                              {QStringLiteral("location"), QStringLiteral("12 MG Road, Pune")}});
    } catch (const DbError &e) {
        std::fprintf(stderr, "cannot create the schema: %s\n", e.what());
        return 1;
    }
    // Path of the file the helper just made in the scratch directory, which becomes the source of
    // the copy.
    const QString empty = DBHelper::databasePath();
    // Closes the helper's connection so the file is not held open while it is copied.
    DBHelper::closeForTesting();
    // QFile::copy refuses to overwrite an existing file, so any old target is deleted first.
    QFile::remove(opt.path);
    if (!QFile::copy(empty, opt.path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(opt.path));
        return 1;
    }
    // Gives the copy owner read-write and read-only for group and others, whatever mode the
    // scratch file had.
    QFile::setPermissions(opt.path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

    {
        // A named connection keeps this writer apart from Qt's default connection. The enclosing
        // block destroys db and every query before removeDatabase runs at the end.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("generator"));
        db.setDatabaseName(opt.path);
        if (!db.open()) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(opt.path));
            return 1;
        }
        Writer w(db);
        // Durability is traded for speed: synchronous writes are off, the journal is in memory and
        // one transaction wraps all inserts. A file from an interrupted run should be thrown away.
        w.exec(QStringLiteral("PRAGMA synchronous = OFF"));
        w.exec(QStringLiteral("PRAGMA journal_mode = MEMORY"));
        // Everything from here until the COMMIT after the day loop is one transaction.
        w.exec(QStringLiteral("BEGIN"));

        // Drives product stock, sales, production, issues and expenses. The draws come in a fixed
        // order, so moving or adding a draw changes every later row.
        std::mt19937 rng(opt.seed);
        // Covers exactly opt.years of days with the end day included. For one year ending on the
        // 10th of a month, the first day is the 11th of that month a year earlier.
        const QDate first = opt.end.addYears(-opt.years).addDays(1);

        // Products: the menu and its variants, each with a price and some stock.
        struct Product {
            // Row id taken from lastInsertId, used for production and recipe rows.
            qint64 id;
            QString name;
            // Unit price copied into every invoice line and bill total.
            double price;
        };
        // Kept in insertion order, so index 0 is the first menu item and also the most popular in
        // the weighting below.
        QList<Product> products;
        {
            QSqlQuery q = w.prepare(QStringLiteral("INSERT INTO products (product_name, qty, price) VALUES (?, ?, ?)"));
            const int menuSize = int(std::size(kMenu));
            for (int i = 0; i < opt.products; ++i) {
                const MenuItem &m = kMenu[i % menuSize];
                // Product 100 is entry 13, Hot Chocolate, in variant 1, so it is named "Hot
                // Chocolate (Parcel)" and priced at 55.
                const int variant = (i / menuSize) % int(std::size(kVariants));
                // Once every entry has been used with every variant (609 products), names repeat
                // with a suffix " 2", " 3" and so on, which keeps them distinct.
                const int round = i / (menuSize * int(std::size(kVariants)));
                QString name = QString::fromUtf8(m.name) + QString::fromUtf8(kVariants[variant]);
                if (round > 0)
                    name += QStringLiteral(" %1").arg(round + 1);
                // Rounds to the nearest 5 rupees with a floor of 5. Large Masala Dosa is 60 × 1.4
                // = 84, so it costs 85. Half Tea is 12 × 0.6 = 7.2, which rounds to 5.
                const double price = std::max(5.0, std::round(m.price * kVariantPrice[variant] / 5.0) * 5.0);
                // Opening stock is a whole number from 0 to 150.
                Writer::run(q, {name, double(std::uniform_int_distribution<int>(0, 150)(rng)), price});
                products.append({q.lastInsertId().toLongLong(), name, price});
            }
        }
        // Popular items sell far more often than the rest.
        std::vector<double> weights;
        // Weight 1/(i+1)^0.9 gives a long tail. Product 0 has weight 1 and product 9 about 0.126,
        // so the first product is drawn roughly eight times as often as the tenth.
        for (int i = 0; i < products.size(); ++i)
            weights.push_back(1.0 / std::pow(i + 1.0, 0.9));
        // Shared by production batches and invoice lines, so both favour the same products.
        std::discrete_distribution<int> pickProduct(weights.begin(), weights.end());

        // The raw-material side draws from its own sequence, so its size leaves the sales as they were.
        std::mt19937 rawRng(opt.seed ^ 0x5eed);
        // Row id and unit of each material, in insertion order; purchase lines copy both.
        QList<std::pair<qint64, QString>> materials;
        {
            QSqlQuery q = w.prepare(QStringLiteral("INSERT INTO materials (material, qty, unit) VALUES (?, ?, ?)"));
            const int baseCount = int(std::size(kMaterials));
            for (int i = 0; i < opt.materials; ++i) {
                const MaterialItem &m = kMaterials[i % baseCount];
                // Material 130 is entry 14, Sunflower Oil, in grade 2, so it is named "Sunflower
                // Oil (Wholesale)".
                const int grade = (i / baseCount) % int(std::size(kGrades));
                const int round = i / (baseCount * int(std::size(kGrades)));
                QString name = QString::fromUtf8(m.name) + QString::fromUtf8(kGrades[grade]);
                if (round > 0)
                    name += QStringLiteral(" %1").arg(round + 1);
                // Opening stock is a whole number from 5 to 80, drawn from the raw-material
                // generator.
                Writer::run(q, {name, double(std::uniform_int_distribution<int>(5, 80)(rawRng)),
                                QString::fromUtf8(m.unit)});
                materials.append({q.lastInsertId().toLongLong(), QString::fromUtf8(m.unit)});
            }
        }
        // Recipes from their own sequence too, over the base materials the daily issue names, so
        // that the usage report meets both sides of each material.
        qint64 recipeLines = 0;
        {
            // A separate generator again, so recipe counts and quantities do not shift the sales
            // or purchase draws.
            std::mt19937 recipeRng(opt.seed ^ 0x7ec1be);
            QSqlQuery q =
                w.prepare(QStringLiteral("INSERT INTO recipes (product_id, material_id, qty) VALUES (?, ?, ?)"));
            // Recipes use only the first base materials, whose plain names match those the
            // ingredient issue writes. With fewer materials than base entries, only the materials
            // that exist are used.
            const int base = std::min(int(std::size(kMaterials)), int(materials.size()));
            for (int i = 0; i < products.size(); ++i) {
                // Products 6, 13, 20 and so on are left without a recipe.
                if (i % 7 == 6)
                    continue;
                std::vector<int> picked;
                const int count = std::uniform_int_distribution<int>(2, 6)(recipeRng);
                // Draws distinct indexes by rejection until the wanted count is reached. Capping
                // at base keeps the loop finite when fewer materials exist than the recipe asks
                // for.
                while (int(picked.size()) < std::min(count, base)) {
                    const int m = std::uniform_int_distribution<int>(0, base - 1)(recipeRng);
                    if (std::find(picked.begin(), picked.end(), m) == picked.end())
                        picked.push_back(m);
                }
                for (int m : picked) {
                    // 0.005 to 0.250 of the material's unit per unit made, to the gram.
                    const double qty = std::uniform_int_distribution<int>(5, 250)(recipeRng) / 1000.0;
                    // Links the product's row id to the material's row id, with the quantity used
                    // per unit made.
                    Writer::run(q, {products[i].id, materials[m].first, qty});
                    ++recipeLines;
                }
            }
        }
        qint64 purchaseCount = 0, purchaseLines = 0;

        // Each table gets one prepared statement before the day loop, reused for every row.
        QSqlQuery invoice = w.prepare(
            QStringLiteral("INSERT INTO invoices (invoice_no, date, total_amount, status, day, minute) VALUES (?, ?, ?, ?, ?, ?)"));
        QSqlQuery line = w.prepare(QStringLiteral(
            "INSERT INTO invoice_items (invoice_id, product_name, qty, price, amount) VALUES (?, ?, ?, ?, ?)"));
        QSqlQuery history =
            w.prepare(QStringLiteral("INSERT INTO product_history (product_id, qty_added, date, day) VALUES (?, ?, ?, ?)"));
        QSqlQuery purchase =
            w.prepare(QStringLiteral("INSERT INTO purchases (supplier_name, contact_no, date, day) VALUES (?, ?, ?, ?)"));
        QSqlQuery purchaseItem = w.prepare(
            QStringLiteral("INSERT INTO purchase_items (purchase_id, material_id, qty, unit) VALUES (?, ?, ?, ?)"));
        QSqlQuery ingredient =
            w.prepare(QStringLiteral("INSERT INTO ingredients (item_name, qty, unit, date, day) VALUES (?, ?, ?, ?, ?)"));
        QSqlQuery expense = w.prepare(QStringLiteral("INSERT INTO expenses (expense_type, expense_date, entry_date,"
                                                     " expense_by, amount, reference_no, expense_day) VALUES (?, ?, ?, ?, ?, ?, ?)"));

        // Weights for 0 to 5 extra lines. With the +1 below, a bill has 1 to 6 lines, most often
        // one.
        std::discrete_distribution<int> lineCount({35, 25, 18, 12, 6, 4});
        // Weights for quantities 1 to 5 on a line; seven lines in ten are a single unit.
        std::discrete_distribution<int> lineQty({70, 20, 7, 2, 1});
        // About one bill in 25 is stored as closed, the rest as open.
        std::bernoulli_distribution closed(0.04);
        // Random milliseconds within the bill's minute.
        std::uniform_int_distribution<int> millis(0, 59999);
        qint64 invoices = 0, lines = 0, historyRows = 0;
        // Last stamp used, carried across days so invoice numbers built from stamps only rise and
        // never repeat within a run.
        qint64 lastStamp = 0;
        // Pre-incremented on use, so the first reference is REF-1001.
        int reference = 1000;

        // " hh:mm AP" of every minute of a day, cut from the program's own invoice form.
        std::vector<QString> clockTexts;
        // One text per minute of the day, made once instead of formatting each bill's moment. The
        // fixed day passed in does not matter, because its date part is cut off.
        for (int m = 0; m < 24 * 60; ++m)
            clockTexts.push_back(
                dates::formatInvoiceMoment(QDateTime(QDate(2000, 1, 1), QTime(m / 60, m % 60))).mid(10));

        // Runs from first to opt.end inclusive, writing each day's production, sales, issues,
        // purchases and expenses in that order.
        for (QDate day = first; day <= opt.end; day = day.addDays(1)) {
            // The day column the program keeps beside each date text.
            const qint64 dayNo = day.toJulianDay();
            // Qt numbers weekdays from 1 for Monday to 7 for Sunday. Sundays get 0.75 of the mean,
            // Saturdays 0.9 and other days 1.07.
            const int dow = day.dayOfWeek();
            const double factor = dow == 7 ? 0.75 : dow == 6 ? 0.9 : 1.07;
            // With the default 550 bills, a weekday draws from a normal with mean 588.5 and spread
            // 44. At least one bill is written even if the draw is zero or negative.
            const int bills = std::max(
                1, int(std::normal_distribution<double>(opt.billsPerDay * factor, opt.billsPerDay * 0.08)(rng)));
            std::vector<int> minutes(size_t(bills), 0);
            for (int &m : minutes)
                m = billMinute(rng);
            // Sorted so a day's bills are written in time order, which keeps stamps rising within
            // the day.
            std::sort(minutes.begin(), minutes.end());

            // Production in the morning and after lunch.
            const int batches = std::uniform_int_distribution<int>(18, 32)(rng);
            std::vector<int> batchMinutes(size_t(batches), 0);
            for (int &m : batchMinutes)
                m = std::uniform_int_distribution<int>(0, 1)(rng) ? std::uniform_int_distribution<int>(360, 660)(rng)
                                                                  : std::uniform_int_distribution<int>(840, 960)(rng);
            std::sort(batchMinutes.begin(), batchMinutes.end());
            for (int m : batchMinutes) {
                // Batches pick products with the same popularity weighting as sales.
                const Product &p = products[pickProduct(rng) % products.size()];
                const QDateTime at(day, QTime(m / 60, m % 60, std::uniform_int_distribution<int>(0, 59)(rng),
                                              std::uniform_int_distribution<int>(0, 999)(rng)));
                // Whole quantities from 10 to 120, with a half added one time in twenty.
                double qty = std::uniform_int_distribution<int>(10, 120)(rng);
                if (std::bernoulli_distribution(0.05)(rng))
                    qty += 0.5;
                // Stored as an ISO local moment with seconds and milliseconds, plus the Julian day
                // number kept beside it.
                Writer::run(history, {p.id, qty, dates::formatIsoLocal(at), dayNo});
                ++historyRows;
            }

            const QString dayText = dates::formatDay(day);
            // Local midnight of the day in milliseconds since the epoch. A bill's stamp is this
            // plus its minute and a random millisecond.
            const qint64 dayStart = QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch();
            for (int m : minutes) {
                // When bills share a minute and the random milliseconds would not rise, the stamp
                // is bumped to one past the previous one. A draw of dayStart + 8000 after dayStart
                // + 12000 becomes dayStart + 12001.
                qint64 stamp = dayStart + qint64(m) * 60000 + millis(rng);
                if (stamp <= lastStamp)
                    stamp = lastStamp + 1;
                lastStamp = stamp;
                // 1 to 6 lines, matching the six slots of chosen.
                const int count = lineCount(rng) + 1;
                struct Line {
                    const Product *product;
                    double qty;
                };
                // Lines are drawn first so the bill's total is known before the invoice row, which
                // needs it, is written.
                Line chosen[6];
                double total = 0;
                for (int i = 0; i < count; ++i) {
                    chosen[i] = {&products[pickProduct(rng) % products.size()], double(lineQty(rng) + 1)};
                    // The total is the sum of the line amounts written below, with no tax or
                    // discount.
                    total += chosen[i].qty * chosen[i].product->price;
                }
                // The stored moment is the minute of the bill, in the program's own form.
                Writer::run(invoice, {QStringLiteral("INV-") + QString::number(stamp),
                                      dayText + clockTexts[size_t((stamp - dayStart) / 60000)], total,
                                      closed(rng) ? QStringLiteral("close") : QStringLiteral("open"), dayNo,
                                      (stamp - dayStart) / 60000});
                // The new invoice's id ties its lines to it; invoice_items stores the product
                // name, not its id.
                const qint64 invoiceId = invoice.lastInsertId().toLongLong();
                ++invoices;
                for (int i = 0; i < count; ++i) {
                    const double amount = chosen[i].qty * chosen[i].product->price;
                    Writer::run(line,
                                {invoiceId, chosen[i].product->name, chosen[i].qty, chosen[i].product->price, amount});
                    ++lines;
                }
            }

            // The day's ingredient issue: about 30 lines.
            const int issues = std::uniform_int_distribution<int>(22, 38)(rng);
            // Issues name base materials straight from the table, so they share names with the
            // recipe materials whatever the materials count.
            for (int i = 0; i < issues; ++i) {
                const int k = std::uniform_int_distribution<int>(0, int(std::size(kMaterials)) - 1)(rng);
                Writer::run(ingredient, {QString::fromUtf8(kMaterials[k].name),
                                         double(std::uniform_int_distribution<int>(1, 25)(rng)),
                                         QString::fromUtf8(kMaterials[k].unit), dayText, dayNo});
            }
            // Deliveries through the day: 10 to 20 purchases of 1 to 8 lines.
            const int purchases = std::uniform_int_distribution<int>(10, 20)(rawRng);
            // Purchases draw from rawRng, so the materials count leaves the sales rows unchanged.
            for (int i = 0; i < purchases; ++i) {
                // Suppliers 3 and 7 get no contact number. The others get "98" followed by
                // 22000000 + s × 1111111, so supplier 2 is always 9824222222.
                const int s = std::uniform_int_distribution<int>(0, int(std::size(kSuppliers)) - 1)(rawRng);
                // A few suppliers are booked without a contact number.
                const QString contact = s % 4 == 3 ? QString() : QStringLiteral("98%1").arg(22000000 + s * 1111111);
                Writer::run(purchase, {QString::fromUtf8(kSuppliers[s]), contact, dayText, dayNo});
                const qint64 purchaseId = purchase.lastInsertId().toLongLong();
                ++purchaseCount;
                const int items = std::uniform_int_distribution<int>(1, 8)(rawRng);
                for (int j = 0; j < items; ++j) {
                    // Any material can be bought, graded ones included.
                    const auto &mat =
                        materials[std::uniform_int_distribution<int>(0, int(materials.size()) - 1)(rawRng)];
                    // Whole quantities from 1 to 100, with a half added one time in five.
                    double qty = std::uniform_int_distribution<int>(1, 100)(rawRng);
                    if (std::bernoulli_distribution(0.2)(rawRng))
                        qty += 0.5;
                    Writer::run(purchaseItem, {purchaseId, mat.first, qty, mat.second});
                    ++purchaseLines;
                }
            }
            // Running costs, and the monthly ones on the first of the month.
            const int costs = std::uniform_int_distribution<int>(1, 4)(rng);
            // One to four costs a day.
            for (int i = 0; i < costs; ++i) {
                const int t = std::uniform_int_distribution<int>(0, int(std::size(kExpenseTypes)) - 1)(rng);
                // The entry date lies 0 to 2 days after the expense date.
                const QDate booked = day.addDays(std::uniform_int_distribution<int>(0, 2)(rng));
                // The amount is a multiple of 25 from 50 to 10000.
                Writer::run(expense, {QString::fromUtf8(kExpenseTypes[t]), dayText, dates::formatDay(booked),
                                      QString::fromUtf8(kStaff[std::uniform_int_distribution<int>(0, 5)(rng)]),
                                      double(std::uniform_int_distribution<int>(2, 400)(rng) * 25),
                                      QStringLiteral("REF-%1").arg(++reference), dayNo});
            }
            // On the first of each month, rent and salary are booked with fixed amounts.
            if (day.day() == 1) {
                Writer::run(expense, {QStringLiteral("Rent"), dayText, dayText, QStringLiteral("Owner"), 85000.0,
                                      QStringLiteral("REF-%1").arg(++reference), dayNo});
                Writer::run(expense, {QStringLiteral("Salary"), dayText, dayText, QStringLiteral("Owner"), 240000.0,
                                      QStringLiteral("REF-%1").arg(++reference), dayNo});
            }
        }
        // Makes all rows visible at once; nothing has been committed before this point.
        w.exec(QStringLiteral("COMMIT"));
        // Summary on standard output: row counts, the date range and the elapsed seconds.
        std::printf("%s: %lld invoices, %lld lines, %lld production entries, %lld products, %lld materials,"
                    " %lld recipe lines, %lld purchases with %lld lines, %s to %s, %.1f s\n",
                    qPrintable(opt.path), invoices, lines, historyRows, qint64(products.size()),
                    qint64(materials.size()), recipeLines, purchaseCount, purchaseLines,
                    qPrintable(first.toString(Qt::ISODate)), qPrintable(opt.end.toString(Qt::ISODate)),
                    timer.elapsed() / 1000.0);
    }
    // Called after the block, so no QSqlDatabase or QSqlQuery still uses the connection.
    QSqlDatabase::removeDatabase(QStringLiteral("generator"));
    return 0;
}
