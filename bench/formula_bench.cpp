// The report's computed columns: EvaluateFormula over a million rows × 2 formulas, once on the
// texts as the builder hands them over (cells already spliced in) and once with the splicing
// itself, against a bare loop that reads the same numbers and does the same arithmetic.
//
//     formula_bench [rows]      (default 1000000)

#include "BenchSupport.h"
#include "expr/ReportFormula.h"
#include "print/ReportBuilder.h"
#include "storage/NumberText.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kRounds = 3;

const QStringList kTitles = {QStringLiteral("序号"), QStringLiteral("收入"), QStringLiteral("支出")};
const QString kNet = QStringLiteral("[收入]-[支出]");
const QString kTaxed = QStringLiteral("([收入]+[支出])*1.13");

double toNumber(const QByteArray& text) {
    double value = 0.0;
    std::from_chars(text.constData(), text.constData() + text.size(), value);
    return value;
}

} // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 1000000;
    QRandomGenerator rng(20241215);
    std::vector<QStringList> cells;
    cells.reserve(size_t(rows));
    for (int i = 0; i < rows; ++i) {
        const QString amount = QString::number(double(rng.bounded(1, 5000000)) / 100.0, 'f', 2);
        const bool income = rng.bounded(10) < 3;
        cells.push_back({QString::number(i + 1), income ? amount : QString(), income ? QString() : amount});
    }

    // The formulas as the builder evaluates them, spliced beforehand.
    std::vector<QString> spliced;
    spliced.reserve(size_t(rows) * 2);
    for (const QStringList& row : cells) {
        spliced.push_back(Report::spliceFormula(kNet, kTitles, row));
        spliced.push_back(Report::spliceFormula(kTaxed, kTitles, row));
    }
    std::vector<QByteArray> numbers;
    numbers.reserve(size_t(rows) * 2);
    for (const QStringList& row : cells) {
        numbers.push_back(row[1].toLatin1());
        numbers.push_back(row[2].toLatin1());
    }

    double best = 1e9, bestSpliced = 1e9, bestBare = 1e9;
    double sum = 0.0, sumSpliced = 0.0, sumBare = 0.0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        sum = 0.0;
        for (const QString& text : spliced)
            sum += EvaluateFormula(text);
        best = std::min(best, bench::seconds(timer));

        // As the builder fills its computed columns: references found once, each row's cells
        // spliced in, the value written as amount text.
        timer.restart();
        sumSpliced = 0.0;
        const Report::FormulaReferences net(kNet, kTitles);
        const Report::FormulaReferences taxed(kTaxed, kTitles);
        QStringList texts;
        for (const QStringList& row : cells) {
            texts.clear();
            for (const QString& cell : row)
                texts << Report::spliceText(cell);
            sumSpliced += amountText(EvaluateFormula(net.splice(texts))).toDouble();
            sumSpliced += amountText(EvaluateFormula(taxed.splice(texts))).toDouble();
        }
        bestSpliced = std::min(bestSpliced, bench::seconds(timer));

        timer.restart();
        sumBare = 0.0;
        for (size_t i = 0; i < numbers.size(); i += 2) {
            const double income = toNumber(numbers[i]);
            const double expense = toNumber(numbers[i + 1]);
            sumBare += income - expense;
            sumBare += (income + expense) * 1.13;
        }
        bestBare = std::min(bestBare, bench::seconds(timer));
    }

    std::printf("EvaluateFormula, %d rows x 2 formulas: %.3f s (%.0f ns a formula)\n", rows, best,
                best * 1e9 / (2.0 * rows));
    std::printf("computed cells with splicing, %d rows x 2: %.3f s\n", rows, bestSpliced);
    std::printf("bare arithmetic of the same values: %.3f s, ratio %.1f\n", bestBare, best / bestBare);
    if (std::fabs(sum - sumBare) > 1e-6 * std::fabs(sumBare) || std::fabs(sumSpliced - sumBare) > 1e-6 * std::fabs(sumBare))
        std::printf("  !! sums differ: %.6f, %.6f, bare %.6f\n", sum, sumSpliced, sumBare);
    return 0;
}
