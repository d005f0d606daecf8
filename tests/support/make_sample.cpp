// Writes a small SQL Server 2000 sample database: a few related tables with the common column
// types, a primary key, a view and a procedure, a few hundred rows in all.
//   tarnwick_make_sample OUTPUT.mdf
#include <cstdio>
#include <string>

#include "TestDatabase.h"

using namespace testdb;

namespace {

void AddCustomers(CTestDatabase& db) {
    CTestTable& t = db.AddTable("Customers");
    t.Column("CustomerID", kInt).Identity(1, 1);
    t.Column("Name", VarChar(40)).NotNull();
    t.Column("City", NVarChar(30));
    t.Column("Joined", kDateTime);
    t.Column("Credit", kMoney).Default("DF_Customers_Credit", "(0)");
    t.Column("Active", kBit);
    t.Column("Notes", kText);
    t.PrimaryKey("PK_Customers", {"CustomerID"});
    static const char* kCities[] = {"Lisboa", "Zürich", "Oslo", "Kraków", "Dublin"};
    for (int i = 1; i <= 120; ++i) {
        char joined[32];
        std::snprintf(joined, sizeof joined, "2003-%02d-%02d 09:%02d:00.000", 1 + i % 12, 1 + i % 28, i % 60);
        const std::string notes = i % 10 == 0 ? std::string(3000 + i, char('a' + i % 26)) : "note " + std::to_string(i);
        t.Row({i, "Customer " + std::to_string(i), kCities[i % 5], joined, std::to_string(i * 10) + ".25", i % 2,
               i % 7 == 0 ? CTestValue() : CTestValue(notes)});
    }
}

void AddOrders(CTestDatabase& db) {
    CTestTable& t = db.AddTable("Orders");
    t.Column("OrderID", kInt).NotNull();
    t.Column("CustomerID", kInt).NotNull();
    t.Column("Ordered", kDateTime);
    t.Column("Amount", kMoney);
    t.Column("Quantity", kSmallInt);
    t.Column("Comment", VarChar(100));
    t.PrimaryKey("PK_Orders", {"OrderID"});
    t.Check("CK_Orders_Quantity", "([Quantity] > 0)");
    t.ForeignKey("FK_Orders_Customers");
    for (int i = 1; i <= 300; ++i) {
        char ordered[32];
        std::snprintf(ordered, sizeof ordered, "2004-%02d-%02d 1%d:30:15.500", 1 + i % 12, 1 + i % 28, i % 10);
        t.Row({1000 + i, 1 + i % 120, ordered, std::to_string(i * 3) + "." + std::to_string(i % 100), 1 + i % 9,
               i % 4 == 0 ? CTestValue() : CTestValue("order comment " + std::to_string(i))});
    }
}

void AddProducts(CTestDatabase& db) {
    CTestTable& t = db.AddTable("Products");  // a heap
    t.Column("Code", Char(8)).NotNull();
    t.Column("Title", NVarChar(60));
    t.Column("Price", kSmallMoney);
    t.Column("Weight", kReal);
    t.Column("Ratio", kFloat);
    t.Column("Stock", kBigInt);
    t.Column("Discount", Decimal(5, 2));
    for (int i = 1; i <= 60; ++i)
        t.Row({"P" + std::to_string(1000 + i), "Produkt Nr. " + std::to_string(i) + " – café", std::to_string(i) + ".99",
               0.5 * i, 1.0 / i, 1000000000LL * i, std::to_string(i % 50) + ".5"});
    t.Statistics("_WA_Sys_Price_0123ABCD", "Price");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.mdf\n", argv[0]);
        return 2;
    }
    CTestDatabase db(k2000, u"sample2000");
    db.TornPages(true);
    AddCustomers(db);
    AddOrders(db);
    AddProducts(db);
    db.AddView("CustomerOrders",
               "CREATE VIEW CustomerOrders AS\r\nSELECT c.Name, o.OrderID, o.Amount\r\nFROM Customers c JOIN Orders o "
               "ON o.CustomerID = c.CustomerID\r\n");
    db.AddProcedure("OrdersOfCustomer",
                    "CREATE PROCEDURE OrdersOfCustomer @id int AS\r\nSELECT * FROM Orders WHERE CustomerID = @id\r\n");
    if (!db.Write(argv[1])) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
