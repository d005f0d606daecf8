#pragma once
// The SQL Server 2000 sample database written by tarnwick_make_sample: Customers (identity
// key, varchar, nvarchar, datetime, money with a default, bit, text of every length),
// Orders (clustered primary key, check constraint, foreign key object), Products (a heap
// with char, smallmoney, real, float, bigint, decimal and a statistics row), the view
// CustomerOrders and the procedure OrdersOfCustomer: 480 rows in all.
#include "TestDatabase.h"

namespace testdb {

constexpr int kSampleCustomers = 120;
constexpr int kSampleOrders = 300;
constexpr int kSampleProducts = 60;

// Describes the sample in db (which should be a fresh k2000 database).
void DescribeSampleDatabase(CTestDatabase& db);

}  // namespace testdb
