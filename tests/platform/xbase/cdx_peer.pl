# Lists the tags of a compound index, or the keys and record numbers of one
# tag, as Perl's XBase::Index reads them.
use strict;
use XBase::Index;
my ($file, $tag, $type) = @ARGV;
my $idx = XBase::Index->new($file, tag => $tag, type => $type)
  or die "open failed: " . XBase::Index->errstr . "\n";
if ($type eq 'tags') { print join(",", $idx->tags), "\n"; exit 0; }
$idx->prepare_select;
while (my ($k, $v) = $idx->fetch) { print "$k\t$v\n"; }
