#!/usr/bin/perl
# Writes a ROWS x 10 BIFF8 .xls like bench_workbook's make-input: Chinese text, dates,
# numbers. Needs libspreadsheet-writeexcel-perl, and libole-storage-lite-perl for files
# over 7 MB.
# Usage: make_xls.pl OUT.xls ROWS
use strict;
use warnings;
use utf8;
use Spreadsheet::WriteExcel;

my ($out, $rows) = @ARGV;
die "usage: make_xls.pl OUT.xls ROWS\n" unless $out && $rows && $rows <= 65535;
my @names = ('张三', '李四', '王五', '赵六', '孙七', '周八', '吴九', '郑十');
my @cities = ('北京市朝阳区', '上海市浦东新区', '广州市天河区', '深圳市南山区');
my $book = Spreadsheet::WriteExcel->new($out) or die "cannot write $out\n";
my $sheet = $book->add_worksheet('数据');
my $date = $book->add_format(num_format => 'yyyy-mm-dd');
my $stamp = $book->add_format(num_format => 'yyyy-mm-dd hh:mm:ss');
my @titles = ('编号', '姓名', '日期', '金额', '城市', '时间', '数量', '代码', '比率', '备注');
$sheet->write_string(0, $_, $titles[$_]) for 0 .. 9;
for my $r (1 .. $rows) {
    $sheet->write_number($r, 0, $r);
    $sheet->write_string($r, 1, $names[$r % 8] . $r);
    $sheet->write_number($r, 2, 40000 + $r % 5000, $date);
    $sheet->write_number($r, 3, $r * 1.25);
    $sheet->write_string($r, 4, $cities[$r % 4]);
    $sheet->write_number($r, 5, 43000 + $r % 3000 + ($r % 86400) / 86400, $stamp);
    $sheet->write_number($r, 6, $r);
    $sheet->write_string($r, 7, 'NO-' . ($r * 7919 % 1000003));
    $sheet->write_number($r, 8, $r / 7);
    $sheet->write_string($r, 9, "备注 $r 第9列");
}
$book->close() or die "cannot close $out\n";
